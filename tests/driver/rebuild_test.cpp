// --rebuild in the process: a diskette written again from its sources onto
// a new image, an empty directory or an empty image, its lines appended as
// rebuilt, then checked; what cannot be rebuilt left out or refused.
#include "driver/rebuild.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalog_batch.h"
#include "media/drives.h"
#include "media/fat_volume.h"
#include "media/image_file.h"
#include "tests/support/drive_settings.h"
#include "tests/support/mtools_run.h"
#include "tests/support/sha256_hex.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::sha256_hex;

namespace fs = testing_support::fs;
using catalogue::CatalogAction;
using testing_support::read_file;
using testing_support::run_tool;
using testing_support::write_file;

// write_image adds the diskette number to this, so diskette 1 carries 0x11110002 and diskette 2
// carries 0x11110003; the tests compare a rebuilt serial with those sums.
constexpr std::uint32_t kFirstSerial = 0x11110001;

// Keeps what the rebuild and its check say, reports apart from errors and each in the order it
// came. The vectors hold strings, so a line is copied and may be gone once the call returns.
class Lines : public catalogue::CheckOutput {
public:
    void report(const char* line) override { reports.push_back(line); }
    void error(const char* line) override { errors.push_back(line); }
    std::vector<std::string> reports;
    std::vector<std::string> errors;
};

// Two 160K images, disk1.img and disk2.img, written as a run writes them,
// with their catalogue; the sources beside them.
class RebuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set up before the first drives_init and dropped in TearDown ahead of the last one, since
        // some tests change ZEB_FORMAT_A and drives_init is what puts such a change into effect.
        saved_.emplace();
        media::drives_init();
        fs::create_directories(dir.path("s"));
        // The names run Z, A, M, neither ascending nor descending, so a rebuild that sorted them
        // would not pass for one that keeps the catalogue's order. The sizes take 6, 2 and 1
        // sectors of 512 bytes.
        source("ZETA.TXT", std::string(3000, 'z'));
        source("ALPHA.TXT", std::string(700, 'a'));
        source("MID.TXT", "mid");
        source("TWO.TXT", "two");
        write_image(1, {"ZETA.TXT", "ALPHA.TXT", "MID.TXT"});
        // Also the image that is left to give the format once a test has removed diskette 1.
        write_image(2, {"TWO.TXT"});
    }
    void TearDown() override
    {
        saved_.reset();
        media::drives_init();
    }
    void source(const std::string& name, const std::string& bytes)
    {
        // A fatal assertion leaves only this helper, not its caller. When SetUp calls it, the
        // failure still keeps the test's body from running.
        ASSERT_TRUE(write_file(dir.path("s/" + name), bytes));
    }
    std::string image(int d) const { return dir.path("disk" + std::to_string(d) + ".img"); }
    // Makes image d and copies the named sources into it with mcopy, one by one in the order
    // given, collecting a catalogue line for each. The whole batch is appended at the end, so the
    // catalogue's order is also the order of the copies.
    void write_image(int d, const std::vector<std::string>& names, char drive = 'A')
    {
        media::DisketteGeometry geometry{};
        ASSERT_TRUE(media::standard_geometry("160K", &geometry));
        char message[256];
        const std::uint32_t serial = kFirstSerial + static_cast<std::uint32_t>(d);
        const std::string label = "SERIES " + std::to_string(d);
        ASSERT_TRUE(media::make_new_image(image(d).c_str(), geometry, {label.c_str(), true, serial}, message,
                                          sizeof message))
            << message;
        const std::string path = image(d);
        // Taken after make_new_image, when the file at this path exists.
        const os::VolumeInfo volume = os::volume_of(path.c_str());
        catalogue::begin_batch(batch());
        for (const std::string& name : names) {
            ASSERT_TRUE(run_tool({"mcopy", "-i", image(d), dir.path("s/" + name), "::/" + name}).is_ok);
            const std::string bytes = read_file(dir.path("s/" + name));
            const std::string digest = sha256_hex(bytes);
            const std::string source_path = dir.path("s/" + name);
            // The units are the size rounded up to 512 bytes: 3000 gives 3511 / 512 = 6, 700 gives
            // 1211 / 512 = 2, and 3 gives 514 / 512 = 1. The line points into strings of this turn
            // of the loop, so it is good only until the turn ends.
            const catalogue::CatalogLine line{static_cast<std::uint32_t>(d), drive, path.c_str(), volume.id,
                                              name.c_str(), bytes.size(), (bytes.size() + 511) / 512,
                                              source_path.c_str(), digest.c_str(), CatalogAction::written,
                                              true, static_cast<std::uint64_t>(d), true, serial, label.c_str()};
            ASSERT_TRUE(catalogue::add_line(batch(), line));
        }
        // The last argument is true for diskette 1 alone, which SetUp writes first; later images
        // add their lines to the same run.
        ASSERT_EQ(catalogue::append_batch(catalog.c_str(), batch(), d == 1).error, 0);
    }
    // One batch serves every test in the process, so write_image has to begin it afresh before
    // adding lines, or those of an earlier image would still be in it.
    static catalogue::CatalogBatch& batch()
    {
        static catalogue::CatalogBatch b;
        return b;
    }
    // Clears out first, so that a test calling this several times sees only the lines of the
    // latest call. The result is one of the driver's kRebuild values.
    int rebuild(std::uint32_t diskette, const std::string& at)
    {
        out = Lines{};
        return driver::rebuild_diskette({catalog.c_str(), diskette, at.c_str()}, out);
    }
    // The lines the catalogue holds past its first `skip` bytes.
    std::string catalogue_after(std::size_t skip) const { return read_file(catalog).substr(skip); }

    // Optional so that TearDown can end it at a chosen moment, ahead of drives_init, instead of
    // leaving that to the fixture's destructor.
    std::optional<testing_support::SavedDriveSettings> saved_;
    testing_support::TempDir dir;
    // Has to stay below dir: members are initialised in the order they are declared, and this one
    // calls dir.path.
    const std::string catalog = dir.path("zeb-catalog.tsv");
    Lines out;
};

TEST_F(RebuildTest, ADeletedImageIsMadeAgainWithTheSameFilesNamesLabelAndOrder)
{
    // Read while the image is still there; the comparison further down covers order as well as
    // names.
    const std::vector<std::string> names_before = testing_support::mdir_root_names(image(1));
    fs::remove(image(1));
    // Whatever lies past this size was appended by the rebuild, which lets the test look at the
    // new lines alone.
    const std::size_t before = read_file(catalog).size();

    // The # in the place stands for the diskette number, so diskette 1 lands in disk1.img, the
    // path that image(1) gives.
    EXPECT_EQ(rebuild(1, dir.path("disk#.img")), driver::kRebuildDone) << testing_support::read_file(catalog);
    EXPECT_TRUE(out.errors.empty());
    EXPECT_EQ(out.reports, (std::vector<std::string>{
                               "zeb: rebuild: diskette 1: 3 of 3 files written to " + image(1),
                               "zeb: check: 3 files: 3 intact, 0 missing, 0 unreadable, 0 differing, 0 not reachable"}));
    EXPECT_EQ(testing_support::mdir_root_names(image(1)), names_before);
    for (const char* name : {"ZETA.TXT", "ALPHA.TXT", "MID.TXT"})
        EXPECT_EQ(testing_support::image_file(image(1), name), read_file(dir.path(std::string("s/") + name))) << name;
    const media::FatVolume volume = media::read_fat_volume(image(1).c_str());
    ASSERT_EQ(volume.status, media::FatVolume::ok);
    EXPECT_STREQ(volume.name.label, "SERIES 1");
    ASSERT_TRUE(volume.name.has_serial);
    // The serials of both images of the run are ruled out, diskette 1's own old one included.
    EXPECT_NE(volume.name.serial, kFirstSerial + 1) << "a new serial";
    EXPECT_NE(volume.name.serial, kFirstSerial + 2);
    media::DisketteGeometry geometry{};
    ASSERT_TRUE(media::standard_geometry_of(volume.layout, &geometry));
    EXPECT_STREQ(geometry.name, "160K") << "the format of the run's other image";

    char serial[media::kSerialTextBytes];
    media::serial_text(volume.name.serial, serial);
    const std::string lines = catalogue_after(before);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << lines;
    EXPECT_EQ(lines.find('#'), std::string::npos) << "no header: the lines belong to the diskette's run";
    // The needle spans the last four fields, number, serial, label and action, and ties the
    // catalogue to the serial read back from the image itself.
    EXPECT_NE(lines.find("\t1\t" + std::string(serial) + "\tSERIES 1\trebuilt\n"), std::string::npos) << lines;
}

// The format of a new image is that of the run's other images on its own
// drive, also when the other drive's come first and outnumber them.
TEST_F(RebuildTest, ANewImageTakesTheFormatOfItsOwnDrivesImages)
{
    // write_image asserts inside itself, which would only return from it; the wrapper stops the
    // test as well.
    for (int d = 3; d <= 10; ++d)
        ASSERT_NO_FATAL_FAILURE(write_image(d, {"TWO.TXT"}));
    ASSERT_NO_FATAL_FAILURE(write_image(11, {"MID.TXT"}, 'B'));
    ASSERT_NO_FATAL_FAILURE(write_image(12, {"TWO.TXT"}, 'B'));
    fs::remove(image(12));
    EXPECT_EQ(rebuild(12, dir.path("disk#.img")), driver::kRebuildDone) << testing_support::read_file(catalog);
    const media::FatVolume volume = media::read_fat_volume(image(12).c_str());
    ASSERT_EQ(volume.status, media::FatVolume::ok);
    media::DisketteGeometry geometry{};
    ASSERT_TRUE(media::standard_geometry_of(volume.layout, &geometry));
    EXPECT_STREQ(geometry.name, "160K") << "the format of diskette 11, on drive B as diskette 12 was";
}

// A directory is a virtual diskette of the drive's format, as in a run; on
// a file system larger than a diskette it needs one.
TEST_F(RebuildTest, AnEmptyDirectoryTakesTheFiles)
{
    fs::create_directories(dir.path("empty"));
    EXPECT_EQ(rebuild(1, dir.path("empty")), driver::kRebuildRefused);
    // Fatal, because the next check reads errors[0], which an empty vector does not have.
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_NE(out.errors[0].find("set ZEB_FORMAT_A (e.g. ZEB_FORMAT_A=1.44M) to use it."), std::string::npos)
        << out.errors[0];
    setenv("ZEB_FORMAT_A", "160K", 1);
    media::drives_init();
    // The same directory as before: as a place with files in it is refused, this also shows that
    // the refused attempt left nothing there.
    EXPECT_EQ(rebuild(1, dir.path("empty")), driver::kRebuildDone);
    for (const char* name : {"ZETA.TXT", "ALPHA.TXT", "MID.TXT"})
        EXPECT_EQ(read_file(dir.path(std::string("empty/") + name)), read_file(dir.path(std::string("s/") + name)));
    EXPECT_EQ(out.reports.back(),
              "zeb: check: 3 files: 3 intact, 0 missing, 0 unreadable, 0 differing, 0 not reachable");
}

// A killed copy's leftover in the place is swept when the place is taken,
// with one line, as the dialogue says it.
TEST_F(RebuildTest, AKilledCopysLeftoverIsSweptWithALine)
{
    fs::create_directories(dir.path("empty"));
    // Left unswept, this file would make the directory one that is not empty. Its 1024 bytes come
    // back in the reported line.
    ASSERT_TRUE(write_file(dir.path("empty/.zeb-123-4.tmp"), std::string(1024, 'x')));
    setenv("ZEB_FORMAT_A", "160K", 1);
    media::drives_init();
    EXPECT_EQ(rebuild(1, dir.path("empty")), driver::kRebuildDone);
    EXPECT_FALSE(fs::exists(dir.path("empty/.zeb-123-4.tmp")));
    ASSERT_FALSE(out.reports.empty());
    // The sweep is reported first, ahead of the line about the files written.
    EXPECT_EQ(out.reports.front(),
              "zeb: rebuild: " + dir.path("empty") + ": removed 1 stale temporary copy (1024 bytes)");
}

// An existing image with nothing in its root is an empty diskette: it
// takes the label and a serial no other diskette has.
TEST_F(RebuildTest, AnEmptyImageTakesTheLabelAndANewSerial)
{
    const std::string blank = dir.path("blank.img");
    std::string message;
    ASSERT_TRUE(testing_support::make_standard_image(blank, "160K", &message)) << message;
    // The place has no # and is used as it stands. Diskette 2's first image still exists beside it
    // with serial 0x11110003, which the copy must not share.
    EXPECT_EQ(rebuild(2, blank), driver::kRebuildDone);
    const media::FatVolume volume = media::read_fat_volume(blank.c_str());
    EXPECT_STREQ(volume.name.label, "SERIES 2");
    EXPECT_NE(volume.name.serial, kFirstSerial + 2);
    EXPECT_EQ(testing_support::image_file(blank, "TWO.TXT"), "two");
}

// A source gone or changed since it was copied is left out, said so, and
// the check finds the diskette without it.
TEST_F(RebuildTest, ASourceGoneOrChangedIsLeftOut)
{
    fs::remove(dir.path("s/MID.TXT"));
    // Still 700 bytes, so the size gives nothing away and only the content can tell the change.
    source("ALPHA.TXT", std::string(700, 'b'));
    fs::remove(image(1));
    EXPECT_EQ(rebuild(1, image(1)), driver::kRebuildIncomplete);
    // Sources left out come first, in catalogue order, then the count, then the check. The check
    // still counts 3 files, as the two left out remain listed for the diskette, and calls them
    // missing.
    EXPECT_EQ(out.reports, (std::vector<std::string>{
                               "zeb: rebuild: left out: " + dir.path("s/ALPHA.TXT") + ": content differs",
                               "zeb: rebuild: left out: " + dir.path("s/MID.TXT") + ": missing",
                               "zeb: rebuild: diskette 1: 1 of 3 files written to " + image(1),
                               "zeb: check: missing: " + image(1) + "::ALPHA.TXT",
                               "zeb: check: missing: " + image(1) + "::MID.TXT",
                               "zeb: check: 3 files: 1 intact, 2 missing, 0 unreadable, 0 differing, 0 not reachable"}));
    EXPECT_EQ(testing_support::mdir_root_names(image(1)), std::vector<std::string>{"ZETA.TXT"});
}

TEST_F(RebuildTest, APlaceThatIsNoEmptyDiskOrNewImageIsRefused)
{
    fs::create_directories(dir.path("full"));
    ASSERT_TRUE(write_file(dir.path("full/x"), "x"));
    const std::size_t before = read_file(catalog).size();
    struct Case {
        std::string at;
        std::string why;
    };
    // In turn: a directory holding a file, an image holding TWO.TXT, a path that does not exist
    // and lacks the .img ending of a new image, and a path that exists but is a device.
    const Case cases[] = {
        {dir.path("full"), dir.path("full") + " is not empty"},
        {image(2), image(2) + " is no empty FAT12 or FAT16 diskette image"},
        {dir.path("nowhere"),
         dir.path("nowhere") + " does not exist: name a new image (NAME.img), an empty directory or an empty diskette"},
        {"/dev/null", "/dev/null is neither a directory nor an image"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rebuild(1, c.at), driver::kRebuildRefused) << c.at;
        EXPECT_EQ(out.errors, std::vector<std::string>{"zeb: rebuild: " + c.why});
        EXPECT_TRUE(out.reports.empty());
    }
    // No refusal may add to the catalogue, so one comparison after the loop covers all the cases.
    EXPECT_EQ(read_file(catalog).size(), before);
    // Here the place would do and the diskette number is what fails; no image may be left behind
    // for it.
    EXPECT_EQ(rebuild(9, dir.path("new.img")), driver::kRebuildRefused);
    EXPECT_EQ(out.errors, std::vector<std::string>{"zeb: rebuild: " + catalog + " lists no diskette 9"});
    EXPECT_FALSE(fs::exists(dir.path("new.img")));
}

} // namespace
