/*
 * Tests a drive that is set to a diskette image, from its settings in the environment to the space
 * and messages it reports. In most tests a query sets drive A, initializes the drives anew and
 * asks for the free space, which also makes a missing plain image. The results are held against
 * figures from mtools and verdicts from fsck.fat, so the program's own FAT reading is not its only
 * witness. Refused images are also checked for being left as they were. Environment and drives are
 * shared by the whole process, so the fixture saves and restores them around each test.
 */
#include "media/drives.h"
#include "media/image_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/file_lock.h"
#include "os/file_search.h"
#include "media/fat_image.h"
#include "media/fat_volume.h"
#include "tests/support/drive_settings.h"
#include "tests/support/mtools_run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::run_tool;

class ImageDriveTest : public ::testing::Test {
protected:
    // The settings are saved before a test can change them. The directory check is fatal, as the
    // tests build their image paths on it.
    void SetUp() override
    {
        saved_settings_.emplace();
        ASSERT_FALSE(dir_.path().empty()) << std::strerror(errno);
    }
    // The order matters: the drives are released while the test's files still exist, then the
    // saved settings go back, and only then does drives_init run, so that it sees the restored
    // environment and not the test's.
    void TearDown() override
    {
        media::release_drives();
        saved_settings_.reset();
        media::drives_init();
    }
    // Old settings are cleared first, so a null format means that none is set and not the one of
    // an earlier call. The new settings and drives stay in place after the return, which tests
    // rely on when they call is_image_drive next. Drive 1 is A; the diskette number matters for a
    // numbered image name.
    media::DriveSpace query(const std::string& drive_setting, const char* format, int diskette = 1)
    {
        testing_support::clear_drive_settings();
        setenv("ZEB_DRIVE_A", drive_setting.c_str(), 1);
        if (format != nullptr)
            setenv("ZEB_FORMAT_A", format, 1);
        media::drives_init();
        return media::getdfree(1, diskette);
    }
    // The free units mtools reports: mdir's free bytes in minfo's clusters.
    static std::uint64_t mtools_free_units(const std::string& image)
    {
        // minfo gives the cluster size in sectors, so it is multiplied by the sector size: 2
        // sectors of 512 bytes make 1024, and 730112 free bytes are then 713 units.
        const std::int64_t cluster =
            testing_support::minfo_figure(image, "cluster size") * testing_support::minfo_figure(image, "sector size");
        const std::int64_t free_bytes = testing_support::mdir_free_bytes(image);
        EXPECT_GT(cluster, 0) << image;
        EXPECT_GE(free_bytes, 0) << image;
        // The expectations above do not stop the function, so a cluster size of 0 must be kept out
        // of the division.
        return cluster > 0 ? static_cast<std::uint64_t>(free_bytes / cluster) : 0;
    }
    // Optional so that TearDown can end it at a chosen moment, before drives_init, instead of
    // leaving it to the fixture's destructor.
    std::optional<testing_support::SavedDriveSettings> saved_settings_;
    testing_support::TempDir dir_;
};

TEST_F(ImageDriveTest, ImageNamesEndInImgOrIma)
{
    // Case does not matter and nothing need stand before the dot, but the suffix has to be the
    // very end of the name: a trailing slash already rules it out.
    for (const char* name : {"a.img", "A.IMG", "d/x.Ima", ".img"})
        EXPECT_TRUE(media::is_image_name(name)) << name;
    for (const char* name : {"a.im", "a.img/", "img", "a.image", "a.iso"})
        EXPECT_FALSE(media::is_image_name(name)) << name;
}

// A missing image is made in the standard geometry of the drive's format;
// its free units are mtools' own figures and the format's table.
TEST_F(ImageDriveTest, NewImageOfEachStandardFormatHasMtoolsFreeUnits)
{
    for (int i = 0; i < media::kStandardGeometryCount; ++i) {
        const media::DisketteGeometry& g = media::kStandardGeometries[i];
        const std::string image = dir_ / (std::string("new-") + g.name + ".img");
        // The file does not exist yet; this query is what creates it.
        const media::DriveSpace space = query(image, g.name);
        ASSERT_EQ(space.status, media::DriveSpace::ok) << g.name << ": " << space.message;
        EXPECT_EQ(space.free_units, g.data_clusters) << g.name;
        EXPECT_EQ(space.unit_bytes, g.cluster_bytes) << g.name;
        EXPECT_EQ(space.free_units, mtools_free_units(image)) << g.name;
        // For 1.44M this is 80 * 2 * 18 * 512 = 1474560 bytes. The cast comes first so that the
        // whole product is computed in the wide type.
        EXPECT_EQ(fs::file_size(image), std::uintmax_t(g.tracks) * g.heads * g.sectors_per_track * 512) << g.name;
        std::string report;
        EXPECT_TRUE(testing_support::fsck_clean(image, &report)) << g.name << ": " << report;
        EXPECT_EQ(testing_support::minfo_figure(image, "max available root directory slots"), g.root_entries);
    }
    EXPECT_EQ(testing_support::names_in(dir_.path()).size(), std::size_t(media::kStandardGeometryCount))
        << "no temporary file is left";
}

// Files of random sizes (and a subdirectory, and a deleted file's freed
// clusters) in images of each format: the count read from the FAT equals
// mdir's, whatever format the drive sets.
TEST_F(ImageDriveTest, PartlyFilledImagesHaveMtoolsFreeUnits)
{
    // A fixed seed repeats the same sizes from run to run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20261222);
    for (int i = 0; i < media::kStandardGeometryCount; ++i) {
        const media::DisketteGeometry& g = media::kStandardGeometries[i];
        const std::string image = dir_ / (std::string("part-") + g.name + ".img");
        ASSERT_EQ(query(image, g.name).status, media::DriveSpace::ok) << g.name;
        ASSERT_TRUE(run_tool({"mmd", "-i", image, "::/sub"}).is_ok);
        const std::uint64_t capacity = std::uint64_t(g.data_clusters) * g.cluster_bytes;
        for (int f = 0; f < 6; ++f) {
            // Six files of at most a ninth each fill no more than two thirds of the image, so
            // mcopy does not run out of space. With 720K, 713 * 1024 = 730112 bytes give a limit
            // of 81123 per file.
            const std::size_t bytes = std::uniform_int_distribution<std::size_t>(0, capacity / 9)(random);
            const std::string host = dir_ / "host";
            ASSERT_TRUE(testing_support::write_file(host, testing_support::pattern_bytes(bytes, unsigned(f))));
            // Even numbers go to the root and odd ones to the subdirectory, which is why f2.bin is
            // found in the root when it is deleted below.
            const std::string target = (f % 2 == 0 ? "::/f" : "::/sub/f") + std::to_string(f) + ".bin";
            ASSERT_TRUE(run_tool({"mcopy", "-i", image, "-D", "o", host, target}).is_ok) << target;
            fs::remove(host);
        }
        ASSERT_TRUE(run_tool({"mdel", "-i", image, "::/f2.bin"}).is_ok);
        // The drive's format is another one: an existing image is used as it is.
        const media::DriveSpace space = query(image, i == 0 ? "2.88M" : "160K");
        ASSERT_EQ(space.status, media::DriveSpace::ok) << g.name << ": " << space.message;
        EXPECT_EQ(space.unit_bytes, g.cluster_bytes) << g.name;
        // Holds even if all the random sizes were 0, since the subdirectory itself occupies a
        // cluster.
        EXPECT_LT(space.free_units, g.data_clusters) << g.name;
        EXPECT_EQ(space.free_units, mtools_free_units(image)) << g.name;
    }
}

TEST_F(ImageDriveTest, ExistingFileWithoutAFatFileSystemIsAnInvalidDriveAndKeptAsItIs)
{
    // A valid 1.44M diskette image, made only for its bytes: the damaged cases below are altered
    // or shortened copies of them.
    ASSERT_EQ(query(dir_ / "fat32.img", "1.44M").status, media::DriveSpace::ok);
    const std::string fat32 = dir_ / "big32.img";
    ASSERT_TRUE(run_tool({"mformat", "-C", "-F", "-i", fat32, "-T", "70000", "-h", "4", "-s", "32", "::"}).is_ok);
    const std::string fresh = testing_support::read_file(dir_ / "fat32.img");
    std::string no_jump = fresh;
    // Byte 0 is the opcode of the jump that a boot sector starts with.
    no_jump[0] = 0;
    std::string bad_sector_size = fresh;
    // Bytes 11 and 12 hold the sector size, low byte first: 0x0200 is 512, and with the low byte
    // set to 0x10 it reads 0x0210.
    bad_sector_size[11] = 0x10; // 528 bytes
    struct {
        const char* name;
        std::string bytes; // empty: as it is
        const char* why;
    } const cases[] = {
        {"notes.txt", "just text, shorter than a sector\n", "shorter than a boot sector"},
        {"empty.img", "", "shorter than a boot sector"},
        {"nojump.img", no_jump, "no boot sector jump"},
        {"sector.ima", bad_sector_size, "bytes per sector not 512, 1024, 2048 or 4096"},
        {"cut.img", fresh.substr(0, 4096), "shorter than its file system"},
        {"big32.img", "", "a FAT32 file system, which no diskette has"},
    };
    for (const auto& c : cases) {
        const std::string path = dir_ / c.name;
        // Empty bytes mean that the file is already there, as big32.img is from mformat, and must
        // not be overwritten; empty.img is the exception, a file that is meant to have no content.
        if (!c.bytes.empty() || std::string(c.name) == "empty.img") {
            ASSERT_TRUE(testing_support::write_file(path, c.bytes));
        }
        const std::string before = testing_support::read_file(path);
        // A format is set on purpose: it would be enough to make a new image here, so the
        // unchanged bytes checked below show that it is not applied to an existing file.
        const media::DriveSpace space = query(path, "1.44M");
        EXPECT_EQ(space.status, media::DriveSpace::invalid) << c.name;
        EXPECT_EQ(std::string(space.message), "zeb: drive A: ZEB_DRIVE_A=" + path + ": " + path +
                                                  " is no FAT12 or FAT16 diskette image (" + c.why + ")");
        EXPECT_EQ(testing_support::read_file(path), before) << c.name << " is never written";
    }
}

// An image larger than a diskette: its clusters do not fit the program's
// counters, and no format setting changes them.
TEST_F(ImageDriveTest, ImageWithMoreClustersThanADisketteIsUnfit)
{
    const std::string image = dir_ / "big16.img";
    // 80000 sectors at 2 per cluster come to a little under 40000 clusters, which is within
    // FAT16's range, so the file system is valid and only its size is the obstacle.
    ASSERT_TRUE(run_tool({"mformat", "-C", "-i", image, "-T", "80000", "-h", "4", "-s", "32", "-c", "2", "::"}).is_ok);
    const media::DriveSpace space = query(image, "1.44M");
    EXPECT_EQ(space.status, media::DriveSpace::unfit);
    // The units are still reported although the drive is unfit, and they are the image's own and
    // not those of the 1.44M setting.
    EXPECT_EQ(space.unit_bytes, 1024u);
    EXPECT_EQ(space.free_units, mtools_free_units(image));
    EXPECT_EQ(std::string(space.message) + "; " + space.remedy, "Drive A: " + image + " has " + std::to_string(space.free_units) +
                                              " free clusters, more than a diskette holds; set ZEB_DRIVE_A to a"
                                              " diskette's image.");
}

TEST_F(ImageDriveTest, NewImageNeedsAStandardFormat)
{
    const std::string image = dir_ / "odd.img";
    // 9x512 gets as far as the making of the image, where it fails for want of a standard
    // geometry; the empty directory checked below shows that no partial file stays behind.
    const media::DriveSpace space = query(image, "9x512");
    EXPECT_EQ(space.status, media::DriveSpace::invalid);
    EXPECT_EQ(std::string(space.message), "zeb: drive A: ZEB_FORMAT_A=9x512 cannot format the new image " + image +
                                              " (160K, 180K, 320K, 360K, 720K, 1.2M, 1.44M, 1.68M or 2.88M)");
    EXPECT_TRUE(testing_support::names_in(dir_.path()).empty());

    const std::string missing_parent = dir_ / "no/x.img";
    const media::DriveSpace no_dir = query(missing_parent, nullptr);
    EXPECT_EQ(no_dir.status, media::DriveSpace::invalid);
    EXPECT_EQ(std::string(no_dir.message), "zeb: drive A: ZEB_DRIVE_A=" + missing_parent + ": " + missing_parent +
                                               ": its directory cannot be opened: " + std::strerror(ENOENT));
}

// Each diskette has an image of its own number, which offers a fresh
// image's units; asking makes none (a copy kept in it does).
TEST_F(ImageDriveTest, NumberedImagesAreNamedOnePerDisketteAndMadeByNoQuery)
{
    fs::create_directory(dir_ / "disks");
    // With the first number 0, diskette 1 is DSKA0000 and diskette 3 is DSKA0002. The variables
    // are set here directly, not through query, which would clear the drive settings at each call.
    setenv("ZEB_FIRST_NUMBER", "0", 1);
    for (int d = 1; d <= 3; ++d) {
        setenv("ZEB_DRIVE_A", (dir_ / "disks/DSKA####.IMG").c_str(), 1);
        setenv("ZEB_FORMAT_A", "720K", 1);
        media::drives_init();
        EXPECT_TRUE(media::is_image_drive(1, d));
        const media::DriveSpace space = media::getdfree(1, d);
        EXPECT_EQ(space.status, media::DriveSpace::ok) << space.message;
        // A 720K diskette has 1440 sectors; without the boot sector, two FATs of 3 and a root of 7
        // there remain 1426, or 713 clusters of 2 sectors.
        EXPECT_EQ(space.free_units, 713u);
        EXPECT_EQ(space.unit_bytes, 1024u);
        EXPECT_TRUE(space.counts_entries);
        EXPECT_EQ(space.free_entries, 112u);
        char path[os::kPathBytes];
        ASSERT_TRUE(media::getdcwd(1, d, path, sizeof path));
        EXPECT_EQ(std::string(path), dir_ / ("disks/DSKA000" + std::to_string(d - 1) + ".IMG"));
    }
    EXPECT_TRUE(testing_support::names_in(dir_ / "disks").empty());
}

// The root directory's free entries, read from the image: a full root makes
// a numbered image no_room although clusters are free.
TEST_F(ImageDriveTest, ARootWithoutAFreeEntryIsFull)
{
    const std::string image = dir_ / "d1.img";
    ASSERT_TRUE(testing_support::make_160k_image(image));
    // An empty file takes a root entry but no cluster, so the root can be filled while the free
    // units stay at 313. The short upper-case names need no long-name entries, hence exactly one
    // entry each.
    ASSERT_TRUE(testing_support::put_in_image(image, "/dev/null", "E0"));
    media::DriveSpace space = query(image, nullptr);
    EXPECT_TRUE(space.counts_entries);
    EXPECT_EQ(space.free_entries, 63u);
    for (int i = 1; i < 64; ++i)
        ASSERT_TRUE(testing_support::put_in_image(image, "/dev/null", "E" + std::to_string(i)));
    space = query(image, nullptr);
    EXPECT_EQ(space.status, media::DriveSpace::ok);
    EXPECT_EQ(space.free_entries, 0u);
    EXPECT_EQ(space.free_units, 313u);
    // Frees one entry, which the copy of F then takes again, so that the root is full once more
    // for the last query.
    ASSERT_TRUE(run_tool({"mdel", "-i", image, "::/E7"}).is_ok);
    EXPECT_EQ(query(image, nullptr).free_entries, 1u) << "a deleted entry is free";
    ASSERT_TRUE(run_tool({"mcopy", "-i", image, "/dev/null", "::/F"}).is_ok);
    // For diskette 1 this pattern names the same d1.img. Under its plain name the full root was
    // still ok, with 0 free entries; as a numbered image it is no_room.
    EXPECT_EQ(query(dir_ / "d#.img", nullptr).status, media::DriveSpace::no_room);
}

// Any existing regular file is an image drive, whatever its name; a
// directory named *.img is none.
TEST_F(ImageDriveTest, ExistingRegularFileIsAnImageDrive)
{
    ASSERT_EQ(query(dir_ / "made.img", "360K").status, media::DriveSpace::ok);
    fs::rename(dir_ / "made.img", dir_ / "floppy.bin");
    const media::DriveSpace space = query(dir_ / "floppy.bin", nullptr);
    EXPECT_TRUE(media::is_image_drive(1, 1));
    EXPECT_EQ(space.status, media::DriveSpace::ok) << space.message;
    // 360K has 720 sectors; less 1 for the boot sector, 4 for the FATs and 7 for the root, 708 are
    // left, or 354 clusters of 2.
    EXPECT_EQ(space.free_units, 354u);
    EXPECT_EQ(space.unit_bytes, 1024u);

    fs::create_directory(dir_ / "folder.img");
    const media::DriveSpace folder = query(dir_ / "folder.img", nullptr);
    EXPECT_EQ(folder.status, media::DriveSpace::invalid);
    EXPECT_NE(std::string(folder.message).find(std::strerror(EISDIR)), std::string::npos) << folder.message;
    fs::create_directory(dir_ / "plain");
    // Called only to set the drive up; the answer that counts is the one of is_image_drive on the
    // next line.
    query(dir_ / "plain", nullptr);
    EXPECT_FALSE(media::is_image_drive(1, 1));
}

// A FAT a write must not trust: zeroed in the first copy only (the copies
// differ), zeroed in both (a file's clusters offered as free), a root entry
// pointed into another file's chain. Each is refused at the drive prompt,
// naming the fault and fsck.fat, and is never written; fsck.fat agrees that
// each is damaged.
TEST_F(ImageDriveTest, ImageWhoseFatCannotBeTrustedIsRefusedWithTheRepair)
{
    const std::string fresh = dir_ / "fresh.img";
    ASSERT_EQ(query(fresh, "1.44M").status, media::DriveSpace::ok);
    const std::string host = dir_ / "host";
    ASSERT_TRUE(testing_support::write_file(host, testing_support::pattern_bytes(5000, 1)));
    ASSERT_TRUE(run_tool({"mcopy", "-i", fresh, host, "::OLD.TXT"}).is_ok);
    ASSERT_TRUE(run_tool({"mcopy", "-i", fresh, host, "::NEW.TXT"}).is_ok);
    const std::string sound = testing_support::read_file(fresh);
    // 1.44M: the boot sector, two FATs of 9 sectors, then the root.
    constexpr std::size_t kFat1 = 512, kFat2 = 512 * 10, kFatBytes = 512 * 9, kRoot = 512 * 19;
    // Takes the bytes by value, so the sound image stays intact for the other cases. The first 3
    // bytes are kept: they are the FAT's two reserved 12-bit entries, and without them the damage
    // would be more than lost cluster chains.
    const auto zeroed = [&](std::string bytes, std::size_t fat) {
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(fat + 3),
                  bytes.begin() + static_cast<std::ptrdiff_t>(fat + kFatBytes), '\0');
        return bytes;
    };
    std::string shared = sound;
    // Directory names are stored without a dot and padded to 8 and 3 characters. The search starts
    // at the root, past the boot sector and both FATs.
    const std::size_t old_entry = shared.find("OLD     TXT", kRoot);
    const std::size_t new_entry = shared.find("NEW     TXT", kRoot);
    ASSERT_NE(old_entry, std::string::npos);
    ASSERT_NE(new_entry, std::string::npos);
    // Bytes 26 and 27 of an entry are its first cluster, low byte first. With both copied, NEW.TXT
    // starts at cluster 2 like OLD.TXT, while the FATs still agree with each other.
    shared[new_entry + 26] = shared[old_entry + 26];
    shared[new_entry + 27] = shared[old_entry + 27];
    struct {
        const char* name;
        std::string bytes;
        const char* damage;
    } const cases[] = {
        {"first-zeroed.img", zeroed(sound, kFat1), "its FATs differ"},
        {"both-zeroed.img", zeroed(zeroed(sound, kFat1), kFat2), "OLD.TXT holds cluster 2, which its FAT calls free"},
        {"shared.img", shared, "OLD.TXT and NEW.TXT share cluster 2"},
    };
    for (const auto& c : cases) {
        const std::string path = dir_ / c.name;
        ASSERT_TRUE(testing_support::write_file(path, c.bytes));
        EXPECT_FALSE(testing_support::fsck_clean(path)) << c.name << ": the damage is real";
        const media::DriveSpace space = query(path, nullptr);
        EXPECT_EQ(space.status, media::DriveSpace::unfit) << c.name;
        EXPECT_EQ(std::string(space.message), "Drive A: " + path + " is damaged: " + c.damage) << c.name;
        EXPECT_EQ(std::string(space.remedy), "repair it with fsck.fat (dosfstools) to use it.");
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both images, more than a
        // megabyte each, on a failure.
        EXPECT_TRUE(testing_support::read_file(path) == c.bytes) << c.name << " is never written";
    }
    // The counterpart to the cases: the same two files without the damage are accepted, so the
    // refusals come from the changed bytes.
    EXPECT_EQ(query(fresh, nullptr).status, media::DriveSpace::ok) << "the sound image is taken";
}

// Another run's lock on the image (a process of its own), an image of two
// hard links, and a name that is a link to nothing: each said in one line.
TEST_F(ImageDriveTest, ImageInUseOrOfSeveralLinksIsRefusedAndADanglingLinkNamed)
{
    const std::string image = dir_ / "shared.img";
    ASSERT_EQ(query(image, "720K").status, media::DriveSpace::ok);
    // Gives up this process's hold on the image first, so that the child can get the lock.
    media::release_drives();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    // The child reports over the pipe whether it got the lock, then sleeps with it until it is
    // killed. It leaves by _exit, since a normal return would run the rest of the test and the
    // fixture's cleanup a second time, removing the parent's files.
    if (holder == 0) {
        os::LockedFile held = os::lock_file(image.c_str());
        const char answer = held.error == 0 ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    // With the parent's write end closed, the read below returns 0 if the child dies without
    // answering, instead of waiting forever.
    close(ready[1]);
    char answer = 0;
    EXPECT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    EXPECT_EQ(answer, 'y');
    const media::DriveSpace busy = query(image, nullptr);
    EXPECT_EQ(busy.status, media::DriveSpace::unfit);
    EXPECT_EQ(std::string(busy.message), "Drive A: " + image + " is in use: another run holds its lock");
    EXPECT_EQ(std::string(busy.remedy), "");
    kill(holder, SIGKILL);
    // The wait makes sure that the child is gone, and its lock with it, before the image is
    // queried again.
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(query(image, nullptr).status, media::DriveSpace::ok) << "its lock went with its holder";
    media::release_drives();

    fs::create_hard_link(image, dir_ / "other-name.img");
    const media::DriveSpace linked = query(image, nullptr);
    EXPECT_EQ(linked.status, media::DriveSpace::unfit);
    EXPECT_EQ(std::string(linked.message) + "; " + linked.remedy,
              "Drive A: " + image + " has 2 hard links, which writing it would split; remove its other links, or"
                                    " name a copy of it, to use it.");

    fs::create_symlink(dir_ / "nowhere.img", dir_ / "dangling.img");
    const std::string dangling = dir_ / "dangling.img";
    // A format is given, so the missing target alone is the reason for the refusal; the check at
    // the end shows that nothing was made at the place the link points to.
    const media::DriveSpace none = query(dangling, "1.44M");
    EXPECT_EQ(none.status, media::DriveSpace::invalid);
    EXPECT_EQ(std::string(none.message), "zeb: drive A: ZEB_DRIVE_A=" + dangling + ": " + dangling +
                                             " is a symbolic link to a missing file; no image is made through a"
                                             " link");
    EXPECT_FALSE(fs::exists(dir_ / "nowhere.img"));
}

TEST_F(ImageDriveTest, StaleTemporaryCopyBesideTheImageGoesFirst)
{
    // No format is set, and the new image is a 1.44M one, as the 1474560 bytes of its copy show
    // further down.
    ASSERT_EQ(query(dir_ / "a.img", nullptr).status, media::DriveSpace::ok);
    // Named like a temporary file left by an earlier run. The next query removes it and reports
    // the number of files and their bytes in stale.
    fs::copy_file(dir_ / "a.img", dir_ / ".zeb-999-1.tmp");
    const media::DriveSpace space = query(dir_ / "a.img", nullptr);
    EXPECT_EQ(space.status, media::DriveSpace::ok) << space.message;
    EXPECT_EQ(space.stale.removed, 1);
    EXPECT_EQ(space.stale.bytes, 1474560u);
    EXPECT_EQ(testing_support::names_in(dir_.path()), std::vector<std::string>{"a.img"});
}

// mformat's own serial comes from the clock: images made in one second
// would share it, and then a check could not tell them apart.
TEST_F(ImageDriveTest, ImagesMadeOneAfterAnotherGetSerialsOfTheirOwn)
{
    media::DisketteGeometry geometry{};
    ASSERT_TRUE(media::standard_geometry("160K", &geometry));
    std::vector<std::uint32_t> serials;
    for (int i = 0; i < 5; ++i) {
        const std::string path = dir_ / ("d" + std::to_string(i) + ".img");
        char message[256];
        ASSERT_TRUE(media::make_image(path.c_str(), geometry, "", message, sizeof message)) << message;
        const media::FatVolume volume = media::read_fat_volume(path.c_str());
        ASSERT_EQ(volume.status, media::FatVolume::ok);
        ASSERT_TRUE(volume.name.has_serial);
        EXPECT_STREQ(volume.name.label, "");
        // Compares with all the earlier serials and not just the last, so a repeat after a few
        // images is found too.
        for (std::uint32_t other : serials)
            EXPECT_NE(volume.name.serial, other);
        serials.push_back(volume.name.serial);
    }
}

} // namespace
