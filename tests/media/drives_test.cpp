/*
 * Sets the drives' environment variables, calls drives_init and checks what the drives then
 * report. drives_init takes in the settings and the start-up directory, so both are prepared
 * before it; getdcwd, getdfree, check_drive and medium_of answer from that state. Drive 1 is A and
 * drive 2 is B. A directory with a format acts as a virtual diskette, whose free units are the
 * format's less what its tree takes, while an explicitly set directory without one reports the
 * file system's own units. The fixture clears the settings first and puts them and the current
 * directory back afterwards.
 */
#include "media/drives.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "media/drive_settings.h"
#include "tests/media/drive_test_fixture.h"
#include "tests/support/drive_settings.h"
#include "tests/support/replace_all.h"

namespace {

namespace fs = std::filesystem;

using testing_support::DiskTest;
using testing_support::filled;
using testing_support::replace_all;

// The two calls differ: getdcwd only names the directory, while getdfree creates a default one and
// then counts its units.
TEST_F(DiskTest, DefaultDrivesAreCreatedInTheStartUpDirectoryWhenChosen)
{
    fs::create_directory(root_ / "later");
    fs::current_path(root_);
    setenv("ZEB_DRIVE_B", "", 1);
    setenv("ZEB_FORMAT_B", "", 1);
    media::drives_init();
    // Moving on after drives_init shows that the default drives keep to the directory it was
    // called in; the checks below look in both places.
    fs::current_path(root_ / "later");

    for (int drive : {1, 2}) {
        const std::string name = drive == 1 ? "drive-A" : "drive-B";
        char dir[os::kPathBytes];
        ASSERT_TRUE(media::getdcwd(drive, 1, dir, sizeof dir));
        EXPECT_EQ(std::string(dir), in_root(name));
        EXPECT_FALSE(fs::exists(root_ / name)) << "created only when chosen";

        const media::DriveSpace space = media::getdfree(drive, 1);
        EXPECT_EQ(space.status, media::DriveSpace::ok) << space.message;
        // Drive A has no format set and still counts as a 1.44M diskette: 2847 units of 512 bytes,
        // none of them taken, since the directory is new.
        EXPECT_EQ(space.free_units, 2847u);
        EXPECT_EQ(space.unit_bytes, 512u);
        EXPECT_TRUE(fs::is_directory(root_ / name));
        EXPECT_FALSE(fs::exists(root_ / "later" / name));
    }
}

TEST_F(DiskTest, DefaultDriveTakesItsFormat)
{
    fs::current_path(root_);
    setenv("ZEB_FORMAT_A", "360k", 1);
    media::drives_init();
    const media::DriveSpace space = media::getdfree(1, 1);
    EXPECT_EQ(space.status, media::DriveSpace::ok) << space.message;
    // An empty 360K diskette has 354 units of 1024 bytes; the setting's lower-case k is accepted
    // too.
    EXPECT_EQ(space.free_units, 354u);
    EXPECT_EQ(space.unit_bytes, 1024u);
}

TEST_F(DiskTest, RelativeSettingIsTakenAgainstTheStartUpDirectory)
{
    fs::create_directories(root_ / "sub" / "dest");
    write_file(root_ / "sub" / "dest" / "f", 513);
    fs::current_path(root_);
    // The path is resolved as text: ./ and x/../ drop out although no x exists, and the trailing
    // slash goes too, which leaves sub/dest.
    setenv("ZEB_DRIVE_A", "sub/./x/../dest/", 1);
    setenv("ZEB_FORMAT_A", "9x512", 1);
    media::drives_init();
    // From here the relative path would lead to sub/sub/dest, so the answers below come out right
    // only if the start-up directory was kept.
    fs::current_path(root_ / "sub");

    char dir[os::kPathBytes];
    ASSERT_TRUE(media::getdcwd(1, 1, dir, sizeof dir));
    EXPECT_EQ(std::string(dir), in_root("sub/dest"));
    const media::DriveSpace space = media::getdfree(1, 1);
    EXPECT_EQ(space.status, media::DriveSpace::ok) << space.message;
    // The file's 513 bytes take two units of 512, and 9 - 2 = 7.
    EXPECT_EQ(space.free_units, 7u);
}

TEST_F(DiskTest, DriveDirectoryIsGivenOnlyWhenItFits)
{
    setenv("ZEB_DRIVE_A", "/srv/dest", 1);
    media::drives_init();
    char out[16] = "untouched";
    // The path has 9 characters and its terminator makes 10, so a size of 10 is just enough and 9
    // is one too few.
    EXPECT_TRUE(media::getdcwd(1, 1, out, 10));
    EXPECT_STREQ(out, "/srv/dest");
    std::strcpy(out, "untouched");
    // A path that does not fit is refused whole. Cut short it would name another directory, so the
    // buffer is left as it was.
    EXPECT_FALSE(media::getdcwd(1, 1, out, 9));
    EXPECT_STREQ(out, "untouched");
    EXPECT_FALSE(media::getdcwd(3, 1, out, sizeof out));
    EXPECT_STREQ(out, "untouched");
}

// Entries are made in the order listed, so a directory must stand before what lies in it. name is
// relative to the drive's directory.
struct Entry {
    enum Kind { file, dir, link } kind;
    const char* name;
    std::size_t bytes;  // file
    const char* target; // link, inside root
};

struct VirtualCase {
    const char* format;
    std::vector<Entry> entries;
    std::uint64_t free_units;
};

// A file takes its bytes rounded up to whole units, a directory takes one unit at whatever depth,
// and an empty file or a link takes none. With units of 512, the directory s holding files of 600
// bytes and 1 byte takes 1 + 2 + 1 = 4, and 10 - 4 leaves 6. A tree larger than the format leaves
// 0 and not a wrapped number: 6000 bytes would need 12 of the 10 units.
TEST_F(DiskTest, VirtualDisketteFreeUnitsAreTheFormatLessItsTree)
{
    // These are the targets of the links in the table and lie outside the drive. Followed, either
    // would use up the 10 units, so a count that stays at 10 shows that links are not followed.
    write_file(root_ / "big", 6000);
    fs::create_directory(root_ / "bigdir");
    write_file(root_ / "bigdir" / "f", 6000);
    const VirtualCase cases[] = {
        {"10x512", {}, 10},
        {"10x512", {{Entry::file, "f", 0, nullptr}}, 10},
        {"10x512", {{Entry::file, "f", 1, nullptr}}, 9},
        {"10x512", {{Entry::file, "f", 512, nullptr}}, 9},
        {"10x512", {{Entry::file, "f", 513, nullptr}}, 8},
        {"10x512",
         {{Entry::file, "a", 0, nullptr},
          {Entry::file, "b", 1, nullptr},
          {Entry::file, "c", 512, nullptr},
          {Entry::file, "d", 513, nullptr}},
         6},
        {"10x512", {{Entry::file, ".hidden", 1, nullptr}}, 9},
        {"10x512", {{Entry::dir, "s", 0, nullptr}}, 9},
        {"10x512",
         {{Entry::dir, "s", 0, nullptr}, {Entry::file, "s/f", 600, nullptr}, {Entry::file, "s/.g", 1, nullptr}},
         6},
        {"10x512", {{Entry::dir, "s", 0, nullptr}, {Entry::dir, "s/t", 0, nullptr}, {Entry::dir, "s/t/u", 0, nullptr}},
         7},
        {"10x512", {{Entry::file, "f", 6000, nullptr}}, 0},
        {"10x512", {{Entry::link, "l", 0, "big"}}, 10},
        {"10x512", {{Entry::link, "l", 0, "bigdir"}}, 10},
        {"4x1024", {{Entry::file, "a", 513, nullptr}, {Entry::file, "b", 1025, nullptr}}, 1},
    };
    int n = 0;
    for (const VirtualCase& c : cases) {
        // A new directory for each case, so that no earlier tree adds to the count.
        const fs::path dir = root_ / ("case" + std::to_string(n++));
        fs::create_directory(dir);
        for (const Entry& e : c.entries) {
            if (e.kind == Entry::file)
                write_file(dir / e.name, e.bytes);
            else if (e.kind == Entry::dir)
                fs::create_directory(dir / e.name);
            else
                fs::create_symlink(root_ / e.target, dir / e.name);
        }
        setenv("ZEB_DRIVE_B", dir.c_str(), 1);
        setenv("ZEB_FORMAT_B", c.format, 1);
        // Called anew each round, so that the settings just made are the ones in force.
        media::drives_init();
        const media::DriveSpace space = media::getdfree(2, 1);
        EXPECT_EQ(space.status, media::DriveSpace::ok) << dir << ": " << space.message;
        EXPECT_EQ(space.free_units, c.free_units) << dir;
    }
}

// A killed copy's leftover is removed before the units are counted, on a
// virtual diskette and on a file system's own drive alike.
TEST_F(DiskTest, StaleTemporaryCopiesGoBeforeTheUnitsAreCounted)
{
    const char* const formats[] = {"10x512", nullptr};
    for (const char* format : formats) {
        const fs::path dir = root_ / (format == nullptr ? "fs" : "virtual");
        fs::create_directory(dir);
        write_file(dir / ".zeb-123-4.tmp", 1024);
        // This name goes on after .tmp, so it is an ordinary file, which stays and takes one unit.
        write_file(dir / ".zeb-123-4.tmp.kept", 512);
        setenv("ZEB_DRIVE_A", dir.c_str(), 1);
        // The first round's format would otherwise still be set in the second, which is meant to
        // run without one.
        if (format != nullptr)
            setenv("ZEB_FORMAT_A", format, 1);
        else
            unsetenv("ZEB_FORMAT_A");
        media::drives_init();
        const media::DriveSpace space = media::getdfree(1, 1);
        // Not compared with ok: the file system behind the second round may have more free units
        // than the limit and so be unfit. The leftover must be gone in that case as well.
        EXPECT_NE(space.status, media::DriveSpace::invalid) << space.message;
        EXPECT_EQ(space.stale.removed, 1) << dir;
        EXPECT_EQ(space.stale.bytes, 1024u) << dir;
        EXPECT_EQ(space.stale.kept, 0) << dir;
        // Only the virtual diskette's count is known beforehand: the kept file takes 1 of 10
        // units. Had the leftover's 1024 bytes been counted too, another 2 units would be gone and
        // 7 left.
        if (format != nullptr) {
            EXPECT_EQ(space.free_units, 9u);
        }
        EXPECT_FALSE(fs::exists(dir / ".zeb-123-4.tmp"));
        EXPECT_TRUE(fs::exists(dir / ".zeb-123-4.tmp.kept"));
    }
}

// The run's catalogue inside a virtual diskette's tree (there already or
// not yet, named directly or through a link) would take units the proposal
// counts as free: the drive is refused with one notice. Beside the tree, or
// with no catalogue, the drive is as before.
TEST_F(DiskTest, CatalogueOnTheDisketteRefusesTheDrive)
{
    fs::create_directory(root_ / "a");
    fs::create_directory(root_ / "a" / "sub");
    // Its path begins with the path of a, so a comparison of bare text beginnings would wrongly
    // place ab/cat.tsv on the diskette.
    fs::create_directory(root_ / "ab");
    // Leads to a by another path, so the link has to be resolved to see that via/new.tsv is on the
    // diskette, although that file does not exist yet.
    fs::create_directory_symlink(root_ / "a", root_ / "via");
    write_file(root_ / "a" / "cat.tsv", 100);
    struct {
        std::string catalogue;
        bool is_refused;
    } const cases[] = {
        {in_root("a/cat.tsv"), true},
        {in_root("a/new.tsv"), true},
        {in_root("a/sub/new.tsv"), true},
        {in_root("via/new.tsv"), true},
        {in_root("ab/cat.tsv"), false},
        {in_root("cat.tsv"), false},
        {"", false},
    };
    setenv("ZEB_DRIVE_A", in_root("a").c_str(), 1);
    setenv("ZEB_FORMAT_A", "10x512", 1);
    media::drives_init();
    for (const auto& c : cases) {
        // Changed each round without a new drives_init: getdfree goes by the catalogue path in
        // force when it is asked.
        media::set_catalogue_path(c.catalogue.empty() ? nullptr : c.catalogue.c_str());
        const media::DriveSpace space = media::getdfree(1, 1);
        if (!c.is_refused) {
            EXPECT_EQ(space.status, media::DriveSpace::ok) << c.catalogue << ": " << space.message;
            EXPECT_EQ(space.free_units, 8u) << c.catalogue; // cat.tsv and sub
            continue;
        }
        EXPECT_EQ(space.status, media::DriveSpace::unfit) << c.catalogue;
        // The path is quoted as it was given, so the case through via shows via and not the
        // directory behind it.
        EXPECT_EQ(std::string(space.message), "Drive A: the catalogue " + c.catalogue + " is on this diskette");
        EXPECT_EQ(std::string(space.remedy), "its lines would take units: set ZEB_CATALOG elsewhere to use it.");
    }
    // The fixture's TearDown does not call set_catalogue_path, so the test takes its path back
    // itself.
    media::set_catalogue_path(nullptr);
}

struct UnfitCase {
    const char* format;
    std::size_t file_bytes; // one file in the drive, 0 for none
    media::DriveSpace::Status status;
    std::uint64_t free_units;
    const char* message;
};

// The limit on units applies to what is left free and not to the format: 32768x512 with a 1-byte
// file leaves 32767 and is fit. Units of 0 bytes cannot be used to count the 5-byte file, so 9x0
// reports its 9 units unreduced and is refused for the unit size.
TEST_F(DiskTest, VirtualFormatOutsideTheCountersIsUnfit)
{
    const UnfitCase cases[] = {
        {"40000x512", 0, media::DriveSpace::unfit, 40000,
         "Drive A: ZEB_FORMAT_A=40000x512 has more free units than a diskette holds; set "
         "ZEB_FORMAT_A to a diskette format (e.g. ZEB_FORMAT_A=1.44M) to use it."},
        {"9x32768", 0, media::DriveSpace::unfit, 9,
         "Drive A: ZEB_FORMAT_A=9x32768 has units no diskette has (1 to 32767 bytes); set "
         "ZEB_FORMAT_A to a diskette format (e.g. ZEB_FORMAT_A=1.44M) to use it."},
        {"9x0", 5, media::DriveSpace::unfit, 9,
         "Drive A: ZEB_FORMAT_A=9x0 has units no diskette has (1 to 32767 bytes); set "
         "ZEB_FORMAT_A to a diskette format (e.g. ZEB_FORMAT_A=1.44M) to use it."},
        {"32767x512", 0, media::DriveSpace::ok, 32767, ""},
        {"32768x512", 1, media::DriveSpace::ok, 32767, ""},
        {"9x32767", 0, media::DriveSpace::ok, 9, ""},
    };
    setenv("ZEB_DRIVE_A", root_.c_str(), 1);
    for (const UnfitCase& c : cases) {
        // The file of the round before would take a unit from the next: after the 9x0 case,
        // 32767x512 would leave 32766. The error is dropped because there may be no file to
        // remove.
        std::error_code ignored;
        fs::remove(root_ / "f", ignored);
        if (c.file_bytes > 0)
            write_file(root_ / "f", c.file_bytes);
        setenv("ZEB_FORMAT_A", c.format, 1);
        media::drives_init();
        const media::DriveSpace space = media::getdfree(1, 1);
        EXPECT_EQ(space.status, c.status) << c.format;
        EXPECT_EQ(space.free_units, c.free_units) << c.format;
        // The separator is put in only where there is a remedy; otherwise the message is compared
        // alone.
        const std::string shown = space.remedy[0] != '\0' ? std::string(space.message) + "; " + space.remedy
                                                         : std::string(space.message);
        EXPECT_EQ(shown, c.message);
    }
}

// The free space depends on the machine that runs the test, so both outcomes are accepted and each
// is held to its own rule: numbers within the limits when ok, a notice with its remedy when unfit.
TEST_F(DiskTest, FileSystemDriveGivesItsOwnUnitsOrNamesTheFormat)
{
    setenv("ZEB_DRIVE_A", root_.c_str(), 1);
    media::drives_init();
    const media::DriveSpace space = media::getdfree(1, 1);
    // Stops the test on invalid, because the else branch below takes whatever is not ok to be
    // unfit.
    ASSERT_NE(space.status, media::DriveSpace::invalid) << space.message;
    EXPECT_GT(space.unit_bytes, 0u);
    if (space.status == media::DriveSpace::ok) {
        EXPECT_LE(space.free_units, 32767u);
        EXPECT_LE(space.unit_bytes, 32767u);
    } else {
        const std::string message = std::string(space.message) + "; " + space.remedy;
        // A search with rfind from position 0 can match only at the start, which makes this a test
        // of the beginning. The numbers that follow vary from machine to machine and are not
        // compared.
        EXPECT_EQ(message.rfind("Drive A: has ", 0), 0u) << message;
        EXPECT_NE(message.find("; set ZEB_FORMAT_A (e.g. ZEB_FORMAT_A=1.44M) to use it."), std::string::npos)
            << message;
    }
}

struct InvalidCase {
    int drive;
    const char* drive_setting; // as filled() makes it
    const char* format_setting;
    const char* message;
    const char* not_created; // a path that must not come into being, or null
};

// A refusal must leave the disk as it was: a missing parent is not created for an explicit
// setting, nor the default directory when the format is bad. A setting that names a file is tried
// as a diskette image, so the 1-byte file is refused as too short, while a path leading through
// that file gives the system's own error.
TEST_F(DiskTest, InvalidDriveNamesTheSettingToMend)
{
    write_file(root_ / "file", 1);
    const InvalidCase cases[] = {
        {1, "{root}/no/such", nullptr, "zeb: drive A: ZEB_DRIVE_A={root}/no/such: {ENOENT}",
         "{root}/no"},
        {1, "{root}/no/such", "9x512", "zeb: drive A: ZEB_DRIVE_A={root}/no/such: {ENOENT}",
         "{root}/no"},
        {2, "{root}/file", nullptr,
         "zeb: drive B: ZEB_DRIVE_B={root}/file: {root}/file is no FAT12 or FAT16 diskette image (shorter than a "
         "boot sector)",
         nullptr},
        {2, "{root}/file/x", nullptr, "zeb: drive B: ZEB_DRIVE_B={root}/file/x: {ENOTDIR}", nullptr},
        {2, nullptr, "12Q",
         "zeb: drive B: ZEB_FORMAT_B=12Q is not a diskette format (160K, 180K, 320K, 360K, 720K, 1.2M, 1.44M, "
         "1.68M, 2.88M or UNITSxBYTES)",
         "{root}/drive-B"},
        {1, "{root}", "9x",
         "zeb: drive A: ZEB_FORMAT_A=9x is not a diskette format (160K, 180K, 320K, 360K, 720K, 1.2M, 1.44M, "
         "1.68M, 2.88M or UNITSxBYTES)",
         nullptr},
        {1, "/..", nullptr,
         "zeb: drive A: ZEB_DRIVE_A=/..: no full path can be formed of it (longer than 4095 bytes, or \"..\" above "
         "the root)",
         nullptr},
    };
    for (const InvalidCase& c : cases) {
        // Without this a setting of the case before would stay in force, and a null in the table
        // would not mean an unset variable.
        testing_support::clear_drive_settings();
        // Drive 1 gives 'A' + 1 - 1, which is A, and drive 2 gives B.
        const std::string letter(1, static_cast<char>('A' + c.drive - 1));
        if (c.drive_setting != nullptr)
            setenv(("ZEB_DRIVE_" + letter).c_str(), filled(c.drive_setting, root_).c_str(), 1);
        if (c.format_setting != nullptr)
            setenv(("ZEB_FORMAT_" + letter).c_str(), c.format_setting, 1);
        // The default drives lie in the directory current at drives_init, so the 12Q case can look
        // for an unwanted drive-B in root_.
        fs::current_path(root_);
        media::drives_init();
        const media::DriveSpace space = media::getdfree(c.drive, 1);
        EXPECT_EQ(space.status, media::DriveSpace::invalid) << space.message;
        EXPECT_EQ(std::string(space.message), filled(c.message, root_));
        if (c.not_created != nullptr) {
            EXPECT_FALSE(fs::exists(filled(c.not_created, root_))) << c.not_created;
        }
    }
}

TEST_F(DiskTest, DefaultDriveBlockedByAFileNamesTheSetting)
{
    // A file at the default place is not tried as an image, as one named by ZEB_DRIVE_A would be.
    // It is reported as no directory, and the line names the setting that leads elsewhere.
    write_file(root_ / "drive-A", 1);
    fs::current_path(root_);
    media::drives_init();
    const media::DriveSpace space = media::getdfree(1, 1);
    EXPECT_EQ(space.status, media::DriveSpace::invalid);
    EXPECT_EQ(std::string(space.message),
              filled("zeb: drive A: {root}/drive-A: {ENOTDIR}; set ZEB_DRIVE_A to a directory", root_));
}

// The settings checked before the first prompt: what choosing the drive
// would refuse, found without making or removing anything.
struct CheckCase {
    const char* name;
    const char* drive_setting;
    const char* format;
    const char* line; // {root} for the directory; "" when the drive can work
};

TEST_F(DiskTest, CheckDriveFindsWhatCannotWorkAndChangesNothing)
{
    fs::create_directory(root_ / "out");
    write_file(root_ / "plain", 3);
    // Named like the leftovers that getdfree removes; the check at the end expects it still in
    // place.
    write_file(root_ / "out" / ".zeb-4000000-1.tmp", 10);
    fs::current_path(root_);
    // The # signs are filled with the first number, padded to their count: #### gives 0001 and a
    // single # gives 1. A numbered directory or image may be missing as long as its parent exists,
    // but a directory named without # must be there already. A new image needs one of the listed
    // standard formats, so 9x512, which serves for a directory, is refused for out/x1.img.
    const CheckCase cases[] = {
        {"NumberedDirectory", "out/disk##", nullptr, ""},
        {"NumberedImage", "out/DSKA####.IMG", nullptr, ""},
        {"NumberedImageInAMissingFolder", "usb/DSKA####.IMG", nullptr,
         "zeb: drive A: ZEB_DRIVE_A=usb/DSKA####.IMG: {root}/usb/DSKA0001.IMG: its directory cannot be opened: "
         "No such file or directory"},
        {"NumberedDirectoryInAMissingFolder", "no/disk#", nullptr,
         "zeb: drive A: ZEB_DRIVE_A=no/disk#: {root}/no/disk1: cannot be created: No such file or directory"},
        {"MissingDirectory", "nowhere", nullptr, "zeb: drive A: ZEB_DRIVE_A=nowhere: No such file or directory"},
        {"NoImage", "plain", nullptr,
         "zeb: drive A: ZEB_DRIVE_A=plain: {root}/plain is no FAT12 or FAT16 diskette image (shorter than a boot "
         "sector)"},
        {"NewImageOfNoStandardFormat", "out/x#.img", "9x512",
         "zeb: drive A: ZEB_FORMAT_A=9x512 cannot format the new image {root}/out/x1.img (160K, 180K, 320K, 360K, "
         "720K, 1.2M, 1.44M, 1.68M or 2.88M)"},
        {"UnreadableFormat", "out", "lots", nullptr},
        {"DefaultDrive", nullptr, nullptr, ""},
    };
    for (const CheckCase& c : cases) {
        testing_support::clear_drive_settings();
        if (c.drive_setting != nullptr)
            setenv("ZEB_DRIVE_A", c.drive_setting, 1);
        if (c.format != nullptr)
            setenv("ZEB_FORMAT_A", c.format, 1);
        media::drives_init();
        const media::DriveSpace space = media::check_drive(1);
        // A null line asks only that the drive is refused, whatever the words.
        if (c.line == nullptr) {
            EXPECT_EQ(space.status, media::DriveSpace::invalid) << c.name;
        } else if (*c.line == '\0') {
            EXPECT_EQ(space.status, media::DriveSpace::ok) << c.name << ": " << space.message;
        } else {
            EXPECT_EQ(space.status, media::DriveSpace::invalid) << c.name;
            std::string line = c.line;
            replace_all(line, "{root}", root_.string());
            EXPECT_EQ(std::string(space.message), line) << c.name;
        }
    }
    // Nothing named drive-A, nowhere, usb or no has appeared: checking the default drive does not
    // create it, as getdfree would.
    EXPECT_EQ(testing_support::names_in(root_.string()), (std::vector<std::string>{"out", "plain"}));
    EXPECT_EQ(testing_support::names_in((root_ / "out").string()), (std::vector<std::string>{".zeb-4000000-1.tmp"}));
}

// The command line's settings stand in for the environment's, and the
// lines name them as given.
TEST_F(DiskTest, GivenSettingsTakeThePlaceOfTheEnvironment)
{
    fs::create_directory(root_ / "given");
    fs::current_path(root_);
    // The environment's values differ from those given below, so a setting taken from the wrong
    // source would show in the path or in the message.
    setenv("ZEB_DRIVE_A", "env", 1);
    setenv("ZEB_FORMAT_A", "1.44M", 1);
    setenv("ZEB_FIRST_NUMBER", "5", 1);
    const media::GivenSettings given{"given/d#", "lots", "0"};
    media::drives_init(&given);
    char dir[os::kPathBytes];
    // The directory is given although the format cannot be read; it is getdfree that reports the
    // format.
    ASSERT_TRUE(media::getdcwd(1, 1, dir, sizeof dir));
    // The argument 1 asks for the first number and not for the number 1: --first is 0 here, so d#
    // becomes d0. The environment's 5 would have made it d5.
    EXPECT_EQ(std::string(dir), in_root("given/d0"));
    const media::DriveSpace bad_format = media::getdfree(1, 1);
    EXPECT_EQ(std::string(bad_format.message),
              "zeb: drive A: --format=lots is not a diskette format (160K, 180K, 320K, 360K, 720K, 1.2M, 1.44M, "
              "1.68M, 2.88M or UNITSxBYTES)");
    // Only the drive is given this time, and the refusal names --drive with its text and not
    // ZEB_DRIVE_A.
    const media::GivenSettings missing{"nowhere", nullptr, nullptr};
    media::drives_init(&missing);
    EXPECT_EQ(std::string(media::getdfree(1, 1).message), "zeb: drive A: --drive=nowhere: No such file or directory");
    const media::GivenSettings bad_first{"given/d#", nullptr, "x"};
    media::drives_init(&bad_first);
    EXPECT_EQ(std::string(media::getdfree(1, 1).message),
              "zeb: drive A: --first=x is not a diskette number (0 to 999999999)");
}

TEST_F(DiskTest, OnlyDrivesAAndBExist)
{
    // 0 and 3 lie just outside the drives 1 and 2. The wording is left open, but a refusal must
    // not come without a message.
    for (int drive : {0, 3, -1}) {
        const media::DriveSpace space = media::getdfree(drive, 1);
        EXPECT_EQ(space.status, media::DriveSpace::invalid) << drive;
        EXPECT_NE(space.message[0], '\0') << drive;
    }
}

// A place given on the command line takes the drive's name as its setting
// would, against the current directory, and keeps the drive's format.
TEST_F(DiskTest, ADriveTakesAPlaceAsItsSettingWouldGiveIt)
{
    fs::create_directory(root_ / "usb");
    fs::current_path(root_);
    setenv("ZEB_FORMAT_B", "9x512", 1);
    media::drives_init();
    // Replaces the directory after drives_init has run. The path is resolved as text, so it does
    // not matter that usb/x is missing.
    media::set_drive_directory(2, "usb/./x/../disk07");
    char dir[os::kPathBytes];
    ASSERT_TRUE(media::getdcwd(2, 1, dir, sizeof dir));
    EXPECT_EQ(std::string(dir), in_root("usb/disk07"));
    std::uint64_t number = 0;
    // The place holds no #, so the drive has no diskette number; the 07 at its end is merely part
    // of the name.
    EXPECT_FALSE(media::medium_number(2, 1, &number));
    const media::DriveSpace space = media::getdfree(2, 1);
    EXPECT_EQ(space.status, media::DriveSpace::invalid) << "an explicit directory must exist";
    fs::create_directory(root_ / "usb/disk07");
    // Asked again without a new drives_init: the directory is looked for afresh, and the earlier
    // refusal does not stick.
    const media::DriveSpace made = media::getdfree(2, 1);
    EXPECT_EQ(made.status, media::DriveSpace::ok) << made.message;
    EXPECT_EQ(made.free_units, 9u);
}

// A DOS name is unique in the folder as listed: a folder that cannot be
// listed gives none, rather than one that may replace a file unseen.
TEST_F(DiskTest, ADosNameIsRefusedWhenTheFolderCannotBeListed)
{
    fs::create_directory(root_ / "dos");
    write_file(root_ / "dos" / "REPORT.TXT", 10);
    setenv("ZEB_DRIVE_A", in_root("dos").c_str(), 1);
    setenv("ZEB_FORMAT_A", "1.44M", 1);
    setenv("ZEB_NAMES_A", "dos", 1);
    media::drives_init();
    const media::DriveSpace space = media::getdfree(1, 1);
    ASSERT_EQ(space.status, media::DriveSpace::ok) << space.message;
    media::Medium* medium = media::medium_of(1, 1);
    ASSERT_NE(medium, nullptr);
    // The plain result would be REPORT.TXT, which the folder holds already, so the name gets the
    // first free tail.
    const media::StoredName listed = medium->name_for("report.txt");
    EXPECT_STREQ(listed.name, "REPORT~1.TXT");
    // The folder vanishes while the medium is in use. other.txt would need no tail, yet it is
    // refused, because without a listing nothing shows whether OTHER.TXT is taken.
    fs::remove_all(root_ / "dos");
    const media::StoredName unlisted = medium->name_for("other.txt");
    EXPECT_EQ(unlisted.kind, media::StoredName::Kind::refused);
    EXPECT_STREQ(media::failure_text(unlisted.why), std::strerror(ENOENT));
}

} // namespace
