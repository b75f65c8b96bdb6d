// Numbered drives: each number a virtual diskette of the drive's format or
// an image, made only when written; one without room passed over for the
// next number; what cannot be made named; the medium's number as the
// catalogue records it.
#include "media/drives.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/drive_settings.h"
#include "tests/media/drive_test_fixture.h"

namespace {

namespace fs = std::filesystem;

using testing_support::DiskTest;
using testing_support::filled;

// A numbered directory is a virtual diskette of its format; one that is not
// there yet offers a fresh one's units and is not made for asking, and one
// with no room is no_room.
TEST_F(DiskTest, NumberedDrivesMakeEachDisketteAVirtualOneOfTheirFormat)
{
    fs::create_directory(root_ / "out");
    fs::create_directory(root_ / "out" / "disk03");
    write_file(root_ / "out" / "disk03" / "f", 1025);
    fs::create_directory(root_ / "out" / "disk04");
    write_file(root_ / "out" / "disk04" / "full", 9 * 512);
    fs::current_path(root_);
    struct {
        const char* drive_setting;
        const char* format;
        const char* first_number;
        int diskette;
        const char* name; // in root
        std::uint64_t free_units;
        std::uint64_t unit_bytes;
    } const cases[] = {
        {"out/disk##", nullptr, nullptr, 1, "out/disk01", 2847, 512},
        {"out/disk##", nullptr, nullptr, 2, "out/disk02", 2847, 512},
        {"out/disk##", "360K", "", 1, "out/disk01", 354, 1024},
        {"out/disk##", nullptr, "0", 1, "out/disk00", 2847, 512},
        {"out/disk##", "9x512", "2", 2, "out/disk03", 6, 512},
        {"out/disk##", "9x512", nullptr, 4, "out/disk04", 0, 512},
        {"out/disk#", nullptr, "98", 3, "out/disk100", 2847, 512},
        {"o#t/../out/d#", nullptr, nullptr, 5, "out/d5", 2847, 512},
    };
    for (const auto& c : cases) {
        testing_support::clear_drive_settings();
        setenv("ZEB_DRIVE_A", c.drive_setting, 1);
        if (c.format != nullptr)
            setenv("ZEB_FORMAT_A", c.format, 1);
        if (c.first_number != nullptr)
            setenv("ZEB_FIRST_NUMBER", c.first_number, 1);
        media::drives_init();
        char dir[os::kPathBytes];
        ASSERT_TRUE(media::getdcwd(1, c.diskette, dir, sizeof dir)) << c.name;
        EXPECT_EQ(std::string(dir), in_root(c.name));
        const bool was_there = fs::exists(root_ / c.name);
        const media::DriveSpace space = media::getdfree(1, c.diskette);
        if (c.free_units == 0) {
            EXPECT_EQ(space.status, media::DriveSpace::no_room) << c.name;
            EXPECT_EQ(std::string(space.message), in_root(c.name));
        } else {
            EXPECT_EQ(space.status, media::DriveSpace::ok) << c.name << ": " << space.message;
        }
        EXPECT_EQ(space.free_units, c.free_units) << c.name;
        EXPECT_EQ(space.unit_bytes, c.unit_bytes) << c.name;
        EXPECT_EQ(fs::is_directory(root_ / c.name), was_there) << c.name;
    }
}

// A numbered medium with no room is passed over: the diskette keeps its
// number, its medium and its name take the next one.
TEST_F(DiskTest, PassingOverGivesTheDisketteTheNextNumber)
{
    fs::create_directories(root_ / "out" / "d1");
    write_file(root_ / "out" / "d1" / "full", 4 * 512);
    fs::create_directories(root_ / "out" / "d2");
    write_file(root_ / "out" / "d2" / "full", 4 * 512);
    fs::current_path(root_);
    setenv("ZEB_DRIVE_A", "out/d#", 1);
    setenv("ZEB_FORMAT_A", "4x512", 1);
    setenv("ZEB_DRIVE_B", "b#", 1);
    media::drives_init();
    std::vector<std::string> passed;
    media::DriveSpace space = media::getdfree(1, 1);
    for (; space.status == media::DriveSpace::no_room; space = media::getdfree(1, 1)) {
        passed.emplace_back(space.message);
        media::pass_over(1);
    }
    EXPECT_EQ(passed, (std::vector<std::string>{in_root("out/d1"), in_root("out/d2")}));
    EXPECT_EQ(space.status, media::DriveSpace::ok);
    char dir[os::kPathBytes];
    ASSERT_TRUE(media::getdcwd(1, 1, dir, sizeof dir));
    EXPECT_EQ(std::string(dir), in_root("out/d3"));
    ASSERT_NE(media::medium_of(1, 1), nullptr);
    EXPECT_EQ(std::string(media::medium_of(1, 1)->path()), in_root("out/d3"));
    ASSERT_TRUE(media::getdcwd(1, 2, dir, sizeof dir));
    EXPECT_EQ(std::string(dir), in_root("out/d4"));
    std::uint64_t number = 0;
    ASSERT_TRUE(media::medium_number(1, 2, &number));
    EXPECT_EQ(number, 4u);
    ASSERT_TRUE(media::getdcwd(2, 1, dir, sizeof dir));
    EXPECT_EQ(std::string(dir), in_root("b1")) << "each drive passes over its own numbers";
    media::drives_init();
    ASSERT_TRUE(media::getdcwd(1, 1, dir, sizeof dir));
    EXPECT_EQ(std::string(dir), in_root("out/d1")) << "a new run starts at the first number";
}

// A numbered medium not made yet is never passed over: without room it is
// its format's fault, and every next number would be the same.
TEST_F(DiskTest, AFreshNumberedMediumWithoutRoomIsNotPassedOver)
{
    fs::create_directory(root_ / "out");
    fs::current_path(root_);
    setenv("ZEB_DRIVE_A", "out/d#", 1);
    setenv("ZEB_FORMAT_A", "0x512", 1);
    media::drives_init();
    const media::DriveSpace space = media::getdfree(1, 1);
    EXPECT_EQ(space.status, media::DriveSpace::ok) << space.message;
    EXPECT_EQ(space.free_units, 0u);
    EXPECT_FALSE(fs::exists(root_ / "out" / "d1"));
}

// A drive that is not numbered keeps the drive query's own "no space".
TEST_F(DiskTest, AFullDriveThatIsNotNumberedIsNoNumberedNoRoom)
{
    fs::create_directory(root_ / "a");
    write_file(root_ / "a" / "full", 4 * 512);
    fs::current_path(root_);
    setenv("ZEB_DRIVE_A", "a", 1);
    setenv("ZEB_FORMAT_A", "4x512", 1);
    media::drives_init();
    const media::DriveSpace space = media::getdfree(1, 1);
    EXPECT_EQ(space.status, media::DriveSpace::ok);
    EXPECT_EQ(space.free_units, 0u);
    std::uint64_t number = 0;
    EXPECT_FALSE(media::medium_number(1, 1, &number));
}


TEST_F(DiskTest, NumberedDriveNamesWhatCannotBeMade)
{
    fs::current_path(root_);
    struct {
        const char* drive_setting;
        const char* first_number;
        const char* message;
        const char* not_created;
    } const cases[] = {
        {"no/d#", nullptr, "zeb: drive A: ZEB_DRIVE_A=no/d#: {root}/no/d1: cannot be created: {ENOENT}", "{root}/no"},
        {"d#", "x", "zeb: drive A: ZEB_FIRST_NUMBER=x is not a diskette number (0 to 999999999)", "{root}/d1"},
        {"d#", "1000000000", "zeb: drive A: ZEB_FIRST_NUMBER=1000000000 is not a diskette number (0 to 999999999)",
         nullptr},
    };
    for (const auto& c : cases) {
        testing_support::clear_drive_settings();
        setenv("ZEB_DRIVE_A", c.drive_setting, 1);
        if (c.first_number != nullptr)
            setenv("ZEB_FIRST_NUMBER", c.first_number, 1);
        media::drives_init();
        const media::DriveSpace space = media::getdfree(1, 1);
        EXPECT_EQ(space.status, media::DriveSpace::invalid) << c.drive_setting;
        EXPECT_EQ(std::string(space.message), filled(c.message, root_));
        if (c.not_created != nullptr) {
            EXPECT_FALSE(fs::exists(filled(c.not_created, root_))) << c.not_created;
        }
    }
    setenv("ZEB_DRIVE_B", "plain#/x", 1);
    setenv("ZEB_FIRST_NUMBER", "x", 1);
    media::drives_init();
    char dir[os::kPathBytes];
    ASSERT_TRUE(media::getdcwd(2, 7, dir, sizeof dir)) << "a drive without a number ignores the setting";
    EXPECT_EQ(std::string(dir), in_root("plain#/x"));
}


// The number of the medium a diskette went to, as the catalogue records
// it: the number in a numbered drive's name, none for any other drive.
TEST_F(DiskTest, AMediumNumberIsTheOneItsNumberedNameTakes)
{
    fs::current_path(root_);
    setenv("ZEB_DRIVE_A", "disks/DSKA####.IMG", 1);
    setenv("ZEB_DRIVE_B", "plain", 1);
    setenv("ZEB_FIRST_NUMBER", "0", 1);
    media::drives_init();
    std::uint64_t number = 99;
    ASSERT_TRUE(media::medium_number(1, 3, &number));
    EXPECT_EQ(number, 2u);
    EXPECT_FALSE(media::medium_number(2, 3, &number));
    EXPECT_FALSE(media::medium_number(3, 1, &number));
    unsetenv("ZEB_FIRST_NUMBER");
    media::drives_init();
    ASSERT_TRUE(media::medium_number(1, 3, &number));
    EXPECT_EQ(number, 3u);
}


} // namespace
