// The check of chosen diskettes wherever they are now: --diskette and its
// ranges, --at with a numbered place, the newest line of each copy, rebuilt
// lines, the volume serial that tells which diskette an image holds, and
// the statuses.
#include "catalogue/catalog_check.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/fat_image.h"
#include "media/image_file.h"
#include "tests/catalogue/catalog_fixture.h"
#include "tests/support/mtools_run.h"

namespace {

using namespace catalogue_test;
using catalogue::DisketteRange;

std::string not_reachable(const std::string& place, int diskette, int files, const std::string& why)
{
    return "zeb: check: not reachable: " + place + " (diskette " + std::to_string(diskette) + ", drive A:, " +
           std::to_string(files) + (files == 1 ? " file): " : " files): ") + why;
}

class DisketteCheckTest : public CatalogCheckTest {
protected:
    // Diskettes 1 to 4 written one after another into the one directory
    // `a`, emptied for each (their files kept aside in stash/N); the
    // directory holds diskette 4's.
    void four_diskettes_in_one_directory()
    {
        const std::string a = dir.path("a");
        for (std::uint32_t d = 1; d <= 4; ++d) {
            if (d > 1)
                fs::rename(a, dir.path("stash/" + std::to_string(d - 1)));
            add(d, a, "file" + std::to_string(d) + ".bin", std::string(600 + d, 'x'));
            add(d, a, "more" + std::to_string(d) + ".bin", std::string(d, 'y'));
            append(d == 1);
            fs::create_directories(dir.path("stash"));
        }
    }
    // Diskette `d` back in the directory, as a diskette is put back in its drive.
    void put_back(int d)
    {
        fs::remove_all(dir.path("a"));
        fs::copy(dir.path("stash/" + std::to_string(d)), dir.path("a"));
    }
    // An image with the serial given, its files the diskette's copies.
    std::string image_of(const std::string& name, std::uint32_t serial,
                         const std::vector<std::pair<std::string, std::string>>& files)
    {
        const std::string path = dir.path(name);
        media::DisketteGeometry geometry{};
        EXPECT_TRUE(media::standard_geometry("160K", &geometry));
        char message[256];
        EXPECT_TRUE(media::make_new_image(path.c_str(), geometry, {"", true, serial}, message, sizeof message))
            << message;
        for (const auto& file : files) {
            write_file(dir.path("host"), file.second);
            EXPECT_TRUE(testing_support::run_tool({"mcopy", "-i", path, dir.path("host"), "::/" + file.first}).is_ok);
        }
        return path;
    }
    void add_image_line(std::uint32_t diskette, const std::string& image, const std::string& name,
                        const std::string& bytes, std::uint32_t serial, CatalogAction action = CatalogAction::written)
    {
        MediumColumns medium;
        medium.has_serial = true;
        medium.serial = serial;
        add_line(diskette, image, name, bytes.size(), sha256_hex(bytes), action, 0, medium);
    }
};

// A directory used for every diskette, as a real drive is: only the last
// diskette is there for a check of all; each one put back is checked when
// asked for, its destination's later use no reason to skip it.
TEST_F(DisketteCheckTest, OneDirectoryForFourDiskettesChecksEachWhenItIsPutBack)
{
    four_diskettes_in_one_directory();
    const std::string a = dir.path("a");
    EXPECT_EQ(check(), catalogue::kCheckUnreached);
    EXPECT_EQ(out.reports, (std::vector<std::string>{not_reachable(a, 1, 2, "used again by diskette 4"),
                                                     not_reachable(a, 2, 2, "used again by diskette 4"),
                                                     not_reachable(a, 3, 2, "used again by diskette 4"),
                                                     summary(8, 2, 0, 0, 6)}));
    for (int d = 1; d <= 3; ++d) {
        put_back(d);
        EXPECT_EQ(check_asked({{static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(d)}}),
                  catalogue::kCheckIntact)
            << d;
        EXPECT_EQ(out.reports, std::vector<std::string>{summary(2, 2, 0, 0, 0)}) << d;
    }
    EXPECT_EQ(check_asked({{4, 4}}), catalogue::kCheckFailed) << "diskette 3 is in";
    EXPECT_EQ(out.reports.back(), summary(2, 0, 2, 0, 0));
}

TEST_F(DisketteCheckTest, RangesAndRepeatsChooseTheDiskettesChecked)
{
    for (std::uint32_t d = 1; d <= 5; ++d) {
        add(d, dir.path("disk" + std::to_string(d)), "f", std::string(d, 'f'));
        append(d == 1);
    }
    fs::remove(dir.path("disk4/f"));
    struct Case {
        std::vector<DisketteRange> asked;
        int files;
        int status;
    };
    const Case cases[] = {
        {{{2, 3}}, 2, catalogue::kCheckIntact},
        {{{1, 1}, {5, 5}}, 2, catalogue::kCheckIntact},
        {{{3, 5}}, 3, catalogue::kCheckFailed},
        {{{1, 1}, {1, 2}}, 2, catalogue::kCheckIntact}, // each copy once
        {{}, 5, catalogue::kCheckFailed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_asked(c.asked), c.status);
        EXPECT_EQ(out.reports.back().substr(0, out.reports.back().find(':', 12)),
                  "zeb: check: " + std::to_string(c.files) + " files");
    }
}

TEST_F(DisketteCheckTest, ADisketteTheCatalogueLacksIsTheUsersMistake)
{
    add(1, dir.path("a"), "f", "f");
    add(2, dir.path("b"), "g", "g", CatalogAction::accepted);
    append(true);
    EXPECT_EQ(check_asked({{2, 2}}), catalogue::kCheckIntact) << "accepted only: nothing to compare";
    EXPECT_EQ(out.reports, std::vector<std::string>{summary(0, 0, 0, 0, 0)});
    for (const std::vector<DisketteRange>& asked :
         {std::vector<DisketteRange>{{9, 9}}, std::vector<DisketteRange>{{1, 1}, {3, 7}}}) {
        EXPECT_EQ(check_asked(asked), catalogue::kCheckUnreadable);
        EXPECT_TRUE(out.reports.empty());
        const DisketteRange missing = asked.back();
        const std::string number = missing.first == missing.last
                                       ? std::to_string(missing.first)
                                       : std::to_string(missing.first) + "-" + std::to_string(missing.last);
        EXPECT_EQ(out.errors, std::vector<std::string>{"zeb: check: " + catalog + " lists no diskette " + number});
    }
}

// A series moved elsewhere: --at with a '#' run finds each diskette under
// the number of the medium it was written to, which need not be its own.
TEST_F(DisketteCheckTest, ANumberedPlaceFindsEachDisketteUnderItsMediumsNumber)
{
    for (std::uint32_t d = 1; d <= 3; ++d) {
        const std::string name = "DSK" + std::to_string(d - 1); // numbered from 0
        const std::string bytes(100 * d, 'n');
        write_file(dir.path("stage"), bytes);
        fs::create_directories(dir.path("old/" + name));
        MediumColumns medium;
        medium.has_number = true;
        medium.number = d - 1;
        add_line(d, dir.path("old/" + name), "n.bin", bytes.size(), sha256_hex(bytes), CatalogAction::written, 0,
                 medium);
        append(d == 1);
        fs::create_directories(dir.path("usb/" + name));
        fs::copy(dir.path("stage"), dir.path("usb/" + name + "/n.bin"));
    }
    fs::remove_all(dir.path("old"));
    const std::string at = dir.path("usb/DSK#");
    EXPECT_EQ(check_asked({}, at.c_str()), catalogue::kCheckIntact);
    EXPECT_EQ(out.reports, std::vector<std::string>{summary(3, 3, 0, 0, 0)});
    EXPECT_EQ(check(), catalogue::kCheckUnreached) << "where they were written: gone";
    fs::remove(dir.path("usb/DSK1/n.bin"));
    EXPECT_EQ(check_asked({{2, 3}}, at.c_str()), catalogue::kCheckFailed);
    EXPECT_EQ(out.reports, (std::vector<std::string>{"zeb: check: missing: " + dir.path("usb/DSK1/n.bin"),
                                                     summary(2, 1, 1, 0, 0)}));
}

// A Move's copies are written first and marked moved after: one copy, its
// newest line; a rebuild's lines supersede the diskette's older ones.
TEST_F(DisketteCheckTest, EachCopyIsCheckedOnceByItsNewestLine)
{
    const std::string a = dir.path("a");
    add(1, a, "x", "xx");
    add(1, a, "y", "yy");
    append(true);
    add(1, a, "x", "xx", CatalogAction::moved);
    append();
    EXPECT_EQ(check(), catalogue::kCheckIntact);
    EXPECT_EQ(out.reports, std::vector<std::string>{summary(2, 2, 0, 0, 0)});

    const std::string again = dir.path("again");
    add(1, again, "x", "xx", CatalogAction::rebuilt);
    append();
    fs::remove(a + "/x");
    EXPECT_EQ(check(), catalogue::kCheckIntact) << "x is checked where it was rebuilt";
    EXPECT_EQ(out.reports, std::vector<std::string>{summary(2, 2, 0, 0, 0)});
}

// Rebuilt lines belong to the diskette of that number in the run that wrote
// one last before them; a rebuilt line with no such diskette is refused.
TEST_F(DisketteCheckTest, RebuiltLinesBelongToTheRunThatLastWroteTheirDiskette)
{
    add(1, dir.path("first"), "x", "run one");
    append(true);
    add(1, dir.path("second"), "x", "run two");
    append(true);
    add(1, dir.path("rebuilt"), "x", "run two", CatalogAction::rebuilt);
    append();
    fs::remove(dir.path("second/x"));
    EXPECT_EQ(check(), catalogue::kCheckIntact);
    EXPECT_EQ(out.reports, std::vector<std::string>{summary(2, 2, 0, 0, 0)});
    EXPECT_EQ(check_asked({{1, 1}}), catalogue::kCheckIntact) << "the last run's diskette 1";
    EXPECT_EQ(out.reports, std::vector<std::string>{summary(1, 1, 0, 0, 0)});

    testing_support::TempDir other;
    const std::string orphan = other.path("orphan.tsv");
    write_file(orphan, read_file(catalog));
    add(7, dir.path("rebuilt"), "z", "z", CatalogAction::rebuilt);
    const catalogue::CatalogBytes bytes = catalogue::catalog_bytes(batch(), false);
    ASSERT_EQ(os::append_synced(orphan.c_str(), bytes.bytes, bytes.count, bytes.lead_count).error, 0);
    EXPECT_EQ(check(orphan), catalogue::kCheckUnreadable);
    EXPECT_EQ(out.errors,
              std::vector<std::string>{"zeb: check: " + orphan + ": line 8: rebuilt diskette 7 that no line before lists"});
}

TEST_F(DisketteCheckTest, DamageWinsOverCopiesNotReached)
{
    add(1, dir.path("a"), "x", "xx");
    append(true);
    add(2, dir.path("gone"), "y", "yy");
    append();
    fs::remove_all(dir.path("gone"));
    write_file(dir.path("a/x"), "xy");
    EXPECT_EQ(check(), catalogue::kCheckFailed);
    EXPECT_EQ(out.reports.back(), summary(2, 0, 0, 1, 1));
}

// Each diskette image has a serial of its own: an image at the place asked
// for that holds another diskette says which, and nothing is compared there.
TEST_F(DisketteCheckTest, AWrongImageIsKnownByItsSerial)
{
    const std::string one = image_of("disk01.img", 0x11111111, {{"A.TXT", "aaa"}});
    const std::string two = image_of("disk02.img", 0x22222222, {{"B.TXT", "bbb"}, {"C.TXT", "ccc"}});
    add_image_line(1, one, "A.TXT", "aaa", 0x11111111);
    append(true);
    add_image_line(2, two, "B.TXT", "bbb", 0x22222222);
    add_image_line(2, two, "C.TXT", "ccc", 0x22222222);
    append();
    EXPECT_EQ(check(), catalogue::kCheckIntact);

    EXPECT_EQ(check_asked({{2, 2}}, one.c_str()), catalogue::kCheckUnreached);
    EXPECT_EQ(out.reports,
              (std::vector<std::string>{not_reachable(one, 2, 2, "holds diskette 1, not 2"), summary(2, 0, 0, 0, 2)}));
    const std::string stranger = image_of("stranger.img", 0x0BADF00D, {{"A.TXT", "aaa"}});
    EXPECT_EQ(check_asked({{1, 1}}, stranger.c_str()), catalogue::kCheckUnreached);
    EXPECT_EQ(out.reports, (std::vector<std::string>{
                               not_reachable(stranger, 1, 1, "holds no diskette of this catalogue (serial 0BAD-F00D)"),
                               summary(1, 0, 0, 0, 1)}));
    // The same image at its own place again, after it was copied over by another.
    fs::copy_file(two, one, fs::copy_options::overwrite_existing);
    EXPECT_EQ(check_asked({{1, 1}}), catalogue::kCheckUnreached);
    EXPECT_EQ(out.reports.front(), not_reachable(one, 1, 1, "holds diskette 2, not 1"));
}

// A catalogue of the first format, ten columns under its own header, and a
// later run's lines behind it in the current one.
TEST_F(DisketteCheckTest, TheFirstCataloguesAreStillChecked)
{
    const std::string a = dir.path("a");
    fs::create_directories(a);
    write_file(a + "/old.txt", "old");
    const os::VolumeInfo volume = os::volume_of(a.c_str());
    char identity[64];
    std::snprintf(identity, sizeof identity, "%llx:%llx", static_cast<unsigned long long>(volume.id.dev),
                  static_cast<unsigned long long>(volume.id.fsid));
    write_file(catalog, std::string(catalogue::kFirstCatalogHeader) + "1\tA\t" + a + "\t" + identity +
                            "\told.txt\t3\t1\t/src/old.txt\t" + sha256_hex("old") + "\tmoved\n");
    EXPECT_EQ(check(), catalogue::kCheckIntact);
    EXPECT_EQ(out.reports, std::vector<std::string>{summary(1, 1, 0, 0, 0)});
    add(1, dir.path("b"), "new.txt", "new");
    append(true);
    EXPECT_EQ(check(), catalogue::kCheckIntact);
    EXPECT_EQ(out.reports, std::vector<std::string>{summary(2, 2, 0, 0, 0)});
    EXPECT_EQ(check_asked({{1, 1}}), catalogue::kCheckIntact);
    EXPECT_EQ(out.reports, std::vector<std::string>{summary(1, 1, 0, 0, 0)}) << "the last run's";
}

// A place that a '#' run makes longer than a path reaches nothing.
TEST_F(DisketteCheckTest, ANumberedPlaceTooLongForAPathIsNotReached)
{
    MediumColumns medium;
    medium.has_number = true;
    medium.number = 18446744073709551615u;
    fs::create_directories(dir.path("a"));
    add_line(1, dir.path("a"), "f", 1, sha256_hex("f"), CatalogAction::written, 0, medium);
    append(true);
    const std::string at = "/" + std::string(os::kPathMax - 5, 'p') + "#";
    EXPECT_EQ(check_asked({}, at.c_str()), catalogue::kCheckUnreached);
    EXPECT_EQ(out.reports.back(), summary(1, 0, 0, 0, 1));
}

} // namespace
