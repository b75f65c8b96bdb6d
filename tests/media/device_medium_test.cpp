// A drive's block device as the diskette, on loop devices over images: its
// room read from the diskette in it, read afresh when another image is
// swapped under the device; refused while write-protected, busy or holding
// no FAT diskette (with the mformat command that would make one), and as a
// setting when it is a disk or this user may not open it; copies written
// in place, each read back from the medium before it counts, one that
// reads back wrong taken off the diskette again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/device_medium.h"
#include "media/drives.h"
#include "media/fat_volume.h"
#include "media/image_root.h"
#include "media/mtools.h"
#include "os/block_device.h"
#include "os/file_io.h"
#include "tests/support/drive_settings.h"
#include "tests/support/loop_device.h"
#include "tests/support/mtools_run.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::LoopDevice;
using testing_support::run_tool;

class Told final : public media::CallListener {
public:
    void kept(int member, const media::CopyId&) override { kept_members.push_back(member); }
    void named(int, const char*) override {}
    void lost(int member, const media::Failure& why) override
    {
        lost_members.push_back(member);
        lost_why.push_back(media::failure_text(why));
    }
    void temp_left(const char*, const char*, int) override {}
    bool is_watched() override { return false; }
    const char* digest(int member) override
    {
        return member < static_cast<int>(digests.size()) ? digests[static_cast<std::size_t>(member)].c_str() : "";
    }
    std::vector<std::string> digests; // by member, as the copy hashed them
    std::vector<int> kept_members;
    std::vector<int> lost_members;
    std::vector<std::string> lost_why;
};

class DeviceDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* why = testing_support::loop_devices_missing())
            GTEST_SKIP() << why;
        ASSERT_FALSE(dir.path().empty()) << std::strerror(errno);
        media::forget_written_diskettes();
    }
    void TearDown() override
    {
        media::release_drives();
        media::drives_init();
    }

    // A fresh diskette image of the format, with the serial given.
    void make_image(const std::string& name, const char* format_k, const char* serial)
    {
        ASSERT_TRUE(testing_support::make_serial_image(dir.path(name), format_k, serial));
    }
    // Drive A: is the device at `path`.
    void set_drive(const std::string& path)
    {
        setenv("ZEB_DRIVE_A", path.c_str(), 1);
        media::drives_init();
    }
    // One copy of `bytes` as member `member` to `name`: false when refused.
    bool copy(media::Medium& medium, int member, const char* name, const std::string& bytes)
    {
        media::CopyFile file = medium.open_copy(name, 0644);
        if (file.error != 0)
            return false;
        if (os::write_full(file.fd.get(), bytes.data(), bytes.size()) != 0) {
            medium.drop(file);
            return false;
        }
        return !media::is_failure(medium.put(member, file, name, 0));
    }
    // What the medium under the device holds: its image, read with mtools.
    std::string on_diskette(const std::string& name, bool* is_there)
    {
        return testing_support::image_file(dir.path("disk.img"), name, is_there);
    }
    std::vector<std::string> names_on_diskette() { return testing_support::mdir_root_names(dir.path("disk.img")); }

    testing_support::SavedDriveSettings saved;
    testing_support::TempDir dir;
    Told told;
};

struct FormatCase {
    const char* name;
    const char* format_k; // mformat -f
    std::uint64_t units;
    std::uint64_t unit_bytes;
    std::uint64_t entries;
};

class DeviceFormats : public DeviceDrive, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(DeviceFormats, OffersTheRoomOfTheDisketteInIt)
{
    const FormatCase& f = GetParam();
    ASSERT_NO_FATAL_FAILURE(make_image("disk.img", f.format_k, "1A2B3C4D"));
    const LoopDevice loop(dir.path("disk.img"), false);
    ASSERT_FALSE(loop.path().empty()) << loop.error();
    set_drive(loop.path());
    EXPECT_EQ(media::check_drive(1).status, media::DriveSpace::ok);
    const media::DriveSpace space = media::getdfree(1, 1);
    ASSERT_EQ(space.status, media::DriveSpace::ok) << space.message << space.remedy;
    EXPECT_EQ(space.free_units, f.units);
    EXPECT_EQ(space.unit_bytes, f.unit_bytes);
    EXPECT_TRUE(space.counts_entries);
    EXPECT_EQ(space.free_entries, f.entries);
    EXPECT_STREQ(space.notice, "");
    media::Medium* medium = media::medium_of(1, 1);
    ASSERT_NE(medium, nullptr);
    EXPECT_STREQ(medium->path(), loop.path().c_str());
    EXPECT_TRUE(medium->volume().has_serial);
    EXPECT_EQ(medium->volume().serial, 0x1A2B3C4Du);
    char shown[64];
    ASSERT_TRUE(medium->shown_name("A.TXT", shown, sizeof shown));
    EXPECT_EQ(std::string(shown), loop.path() + "::A.TXT");
    // Nothing but an image's units of a new one: each diskette brings its own.
    media::DiskFormat format{};
    EXPECT_FALSE(media::new_diskette_format(1, &format));
}

const FormatCase kFormats[] = {
    {"Fd360K", "360", 354, 1024, 112},
    {"Fd720K", "720", 713, 1024, 112},
    {"Fd1440K", "1440", 2847, 512, 224},
};

INSTANTIATE_TEST_SUITE_P(Formats, DeviceFormats, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceDrive, ASymbolicLinkToTheDeviceIsTheDrive)
{
    ASSERT_NO_FATAL_FAILURE(make_image("disk.img", "720", "1A2B3C4D"));
    const LoopDevice loop(dir.path("disk.img"), false);
    ASSERT_FALSE(loop.path().empty()) << loop.error();
    ASSERT_EQ(symlink(loop.path().c_str(), dir.path("usb-floppy").c_str()), 0);
    set_drive(dir.path("usb-floppy"));
    const media::DriveSpace space = media::getdfree(1, 1);
    ASSERT_EQ(space.status, media::DriveSpace::ok) << space.message;
    EXPECT_EQ(space.free_units, 713u);
    EXPECT_STREQ(media::medium_of(1, 1)->path(), dir.path("usb-floppy").c_str());
}

TEST_F(DeviceDrive, AWriteProtectedDisketteIsRefusedAndAskedForAgain)
{
    ASSERT_NO_FATAL_FAILURE(make_image("disk.img", "720", "1A2B3C4D"));
    const LoopDevice loop(dir.path("disk.img"), true);
    ASSERT_FALSE(loop.path().empty()) << loop.error();
    set_drive(loop.path());
    EXPECT_EQ(media::check_drive(1).status, media::DriveSpace::ok) << "a setting that works";
    const media::DriveSpace space = media::getdfree(1, 1);
    EXPECT_EQ(space.status, media::DriveSpace::unfit);
    EXPECT_STREQ(space.message, "The diskette in A: is write-protected.");
    EXPECT_STREQ(space.remedy, "");
}

TEST_F(DeviceDrive, ABusyDeviceIsRefusedAndAskedForAgain)
{
    ASSERT_NO_FATAL_FAILURE(make_image("disk.img", "720", "1A2B3C4D"));
    const LoopDevice loop(dir.path("disk.img"), false);
    ASSERT_FALSE(loop.path().empty()) << loop.error();
    set_drive(loop.path());
    const os::UniqueFd other(open(loop.path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC));
    ASSERT_TRUE(other.is_open()) << std::strerror(errno);
    const media::DriveSpace space = media::getdfree(1, 1);
    EXPECT_EQ(space.status, media::DriveSpace::unfit);
    EXPECT_EQ(std::string(space.message),
              "Drive A: " + loop.path() + " is in use by another program (mounted, or opened exclusively)");
    EXPECT_STREQ(space.remedy, "end that use to write it here.");
}

// A diskette the desktop has mounted is refused with its mount point and
// the command that frees it. The mount needs a file system this kernel
// has: vfat where it is built in, else ext2.
TEST_F(DeviceDrive, AMountedDisketteIsRefusedNamingItsMountPoint)
{
    ASSERT_NO_FATAL_FAILURE(make_image("disk.img", "720", "1A2B3C4D"));
    ASSERT_TRUE(dir.write_file("ext.img", std::string(1 << 21, '\0')));
    const bool has_ext2 = access("/sbin/mkfs.ext2", X_OK) == 0 &&
                          run_tool({"/sbin/mkfs.ext2", "-q", "-F", dir.path("ext.img")}).is_ok;
    ASSERT_TRUE(dir.make_dir("DISK1"));
    const std::string point = dir.path("DISK1");
    std::unique_ptr<LoopDevice> loop;
    for (const char* kind : {"vfat", "ext2"}) {
        if (std::strcmp(kind, "ext2") == 0 && !has_ext2)
            break;
        loop = std::make_unique<LoopDevice>(dir.path(std::strcmp(kind, "vfat") == 0 ? "disk.img" : "ext.img"), false);
        ASSERT_FALSE(loop->path().empty()) << loop->error();
        if (mount(loop->path().c_str(), point.c_str(), kind, MS_RDONLY, nullptr) == 0)
            break;
        loop.reset();
    }
    if (!loop)
        GTEST_SKIP() << "neither vfat nor ext2 can be mounted here: the mount is not tried";
    set_drive(loop->path());
    const media::DriveSpace space = media::getdfree(1, 1);
    umount(point.c_str());
    EXPECT_EQ(space.status, media::DriveSpace::unfit);
    EXPECT_EQ(std::string(space.message), "Drive A: " + loop->path() + " is mounted on " + point);
    EXPECT_EQ(std::string(space.remedy), "unmount it (umount " + point + ") to use it as a drive.");
}

// While the drive is in use, nothing else takes the device exclusively (no
// mount, no other run); once the diskette is accepted, it may.
TEST_F(DeviceDrive, IsHeldExclusivelyFromItsChoiceToTheAccept)
{
    ASSERT_NO_FATAL_FAILURE(make_image("disk.img", "720", "1A2B3C4D"));
    const LoopDevice loop(dir.path("disk.img"), false);
    ASSERT_FALSE(loop.path().empty()) << loop.error();
    set_drive(loop.path());
    ASSERT_EQ(media::getdfree(1, 1).status, media::DriveSpace::ok);
    EXPECT_LT(open(loop.path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC), 0);
    EXPECT_EQ(errno, EBUSY);
    media::release_drives();
    const os::UniqueFd after(open(loop.path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC));
    EXPECT_TRUE(after.is_open()) << std::strerror(errno);
}

// The program never formats a diskette itself: it names the command that
// would, and that command makes the diskette usable.
TEST_F(DeviceDrive, ADisketteWithoutAFatFileSystemNamesTheFormatCommand)
{
    ASSERT_TRUE(dir.write_file("blank.img", std::string(737280, '\0')));
    const LoopDevice loop(dir.path("blank.img"), false);
    ASSERT_FALSE(loop.path().empty()) << loop.error();
    set_drive(loop.path());
    const media::DriveSpace space = media::getdfree(1, 1);
    EXPECT_EQ(space.status, media::DriveSpace::unfit);
    EXPECT_EQ(std::string(space.message),
              "Drive A: " + loop.path() + " holds no diskette with a FAT12 or FAT16 file system (no boot sector jump)");
    const std::string command = "mformat -i " + loop.path() + " -t 80 -h 2 -s 9 ::";
    EXPECT_EQ(std::string(space.remedy), "format it, erasing it, with: " + command);
    media::release_drives();
    ASSERT_TRUE(run_tool({"mformat", "-i", loop.path(), "-t", "80", "-h", "2", "-s", "9", "::"}).is_ok);
    const media::DriveSpace formatted = media::getdfree(1, 1);
    ASSERT_EQ(formatted.status, media::DriveSpace::ok) << formatted.message;
    EXPECT_EQ(formatted.free_units, 713u);
}

// A mistyped /dev/sdX is usually a disk: larger than any diskette, it is no
// drive, said before the first prompt already.
TEST_F(DeviceDrive, ADeviceLargerThanAnyDisketteIsNoDrive)
{
    ASSERT_TRUE(dir.write_file("disk.img", std::string(4 << 20, '\0')));
    const LoopDevice loop(dir.path("disk.img"), false);
    ASSERT_FALSE(loop.path().empty()) << loop.error();
    set_drive(loop.path());
    const std::string line = "zeb: drive A: ZEB_DRIVE_A=" + loop.path() +
                             ": the device holds 4194304 bytes, more than any diskette (2.88M, 2949120 bytes):"
                             " a disk, not a diskette drive?";
    const media::DriveSpace checked = media::check_drive(1);
    EXPECT_EQ(checked.status, media::DriveSpace::invalid);
    EXPECT_EQ(std::string(checked.message), line);
    const media::DriveSpace space = media::getdfree(1, 1);
    EXPECT_EQ(space.status, media::DriveSpace::invalid);
    EXPECT_EQ(std::string(space.message), line);
}

TEST_F(DeviceDrive, ANumberedNameUnderDevIsRefused)
{
    set_drive("/dev/loop#");
    const media::DriveSpace space = media::check_drive(1);
    EXPECT_EQ(space.status, media::DriveSpace::invalid);
    EXPECT_STREQ(space.message, "zeb: drive A: ZEB_DRIVE_A=/dev/loop#: a diskette drive is not numbered; name its"
                                " device, which holds each diskette in turn");
}

// A node of the device that only its group may open, looked at by a user
// outside that group: the line names the group that usually grants it.
TEST_F(DeviceDrive, ADeviceThisUserMayNotOpenNamesTheGroupThatMay)
{
    ASSERT_NO_FATAL_FAILURE(make_image("disk.img", "720", "1A2B3C4D"));
    const LoopDevice loop(dir.path("disk.img"), false);
    ASSERT_FALSE(loop.path().empty()) << loop.error();
    struct stat st;
    ASSERT_EQ(stat(loop.path().c_str(), &st), 0);
    const std::string node = dir.path("floppy");
    ASSERT_EQ(mknod(node.c_str(), S_IFBLK | 0660, st.st_rdev), 0) << std::strerror(errno);
    ASSERT_EQ(chown(node.c_str(), 0, 6), 0) << std::strerror(errno); // Debian's disk group
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    char group[32];
    ASSERT_TRUE(os::node_group_name(node.c_str(), group, sizeof group));
    set_drive(node);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        const media::DriveSpace space = media::check_drive(1);
        const std::string expected = "zeb: drive A: ZEB_DRIVE_A=" + node +
                                     ": Permission denied; members of the group " + group +
                                     " may use it (sudo adduser $USER " + group + ", then log in again)";
        _exit(space.status == media::DriveSpace::invalid && space.message == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The kernel keeps serving the old diskette's blocks from its buffers while
// another program holds the device; the drive drops them at each choice.
TEST_F(DeviceDrive, ADisketteSwappedUnderTheDeviceIsReadAsTheNewOne)
{
    ASSERT_NO_FATAL_FAILURE(make_image("first.img", "720", "11111111"));
    ASSERT_NO_FATAL_FAILURE(make_image("second.img", "1440", "22222222"));
    std::string second;
    ASSERT_TRUE(testing_support::read_file(dir.path("second.img"), &second));
    ASSERT_TRUE(dir.write_file("drive.img", std::string(1474560, '\0')));
    std::string first;
    ASSERT_TRUE(testing_support::read_file(dir.path("first.img"), &first));
    const LoopDevice loop(dir.path("drive.img"), false);
    ASSERT_FALSE(loop.path().empty()) << loop.error();
    ASSERT_TRUE(loop.swap_in(first));
    ASSERT_TRUE(loop.read_through(1 << 16));
    set_drive(loop.path());
    media::DriveSpace space = media::getdfree(1, 1);
    ASSERT_EQ(space.status, media::DriveSpace::ok) << space.message;
    EXPECT_EQ(space.free_units, 713u);
    EXPECT_EQ(media::medium_of(1, 1)->volume().serial, 0x11111111u);
    ASSERT_TRUE(loop.read_through(1 << 16));
    ASSERT_TRUE(loop.swap_in(second));
    space = media::getdfree(1, 2);
    ASSERT_EQ(space.status, media::DriveSpace::ok) << space.message;
    EXPECT_EQ(space.free_units, 2847u);
    EXPECT_EQ(space.unit_bytes, 512u);
    EXPECT_EQ(media::medium_of(1, 2)->volume().serial, 0x22222222u);
}

// A diskette changed between the drive's choice and the write is not the
// one the proposal was made for: nothing is written to it.
TEST_F(DeviceDrive, ACallOnAnotherDisketteThanTheOneChosenWritesNothing)
{
    ASSERT_NO_FATAL_FAILURE(make_image("first.img", "720", "11111111"));
    ASSERT_NO_FATAL_FAILURE(make_image("second.img", "720", "22222222"));
    std::string second;
    ASSERT_TRUE(testing_support::read_file(dir.path("second.img"), &second));
    const LoopDevice loop(dir.path("first.img"), false);
    ASSERT_FALSE(loop.path().empty()) << loop.error();
    set_drive(loop.path());
    ASSERT_EQ(media::getdfree(1, 1).status, media::DriveSpace::ok);
    ASSERT_TRUE(loop.swap_in(second));
    const media::Failure begun = media::medium_of(1, 1)->begin_call(told);
    EXPECT_STREQ(media::failure_text(begun), "holds another diskette than when the drive was chosen: put that one back");
    EXPECT_EQ(testing_support::mdir_root_names(dir.path("first.img")), std::vector<std::string>{});
}

class DeviceCall : public DeviceDrive {
protected:
    void SetUp() override
    {
        DeviceDrive::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE(make_image("disk.img", "720", "1A2B3C4D"));
        loop = std::make_unique<LoopDevice>(dir.path("disk.img"), false);
        ASSERT_FALSE(loop->path().empty()) << loop->error();
        set_drive(loop->path());
        const media::DriveSpace space = media::getdfree(1, 1);
        ASSERT_EQ(space.status, media::DriveSpace::ok) << space.message;
        medium = media::medium_of(1, 1);
        ASSERT_NE(medium, nullptr);
    }
    void TearDown() override
    {
        media::set_image_read_back_fault(0);
        DeviceDrive::TearDown();
        loop.reset();
    }
    std::string device() const { return loop->path(); }

    std::unique_ptr<LoopDevice> loop;
    media::Medium* medium = nullptr;
};

TEST_F(DeviceCall, CopiesGoOntoTheDisketteInPlaceAndReadBack)
{
    const std::string big = testing_support::pattern_bytes(100000, 3);
    ASSERT_FALSE(media::is_failure(medium->begin_call(told)));
    ASSERT_TRUE(copy(*medium, 0, "BIG.BIN", big));
    ASSERT_TRUE(copy(*medium, 1, "small.txt", "small"));
    media::CallEnd end{};
    ASSERT_TRUE(medium->end_call(end)) << media::failure_text(end.why);
    EXPECT_EQ(told.kept_members, (std::vector<int>{0, 1}));
    EXPECT_TRUE(told.lost_members.empty());
    media::release_drives();
    bool is_there = false;
    EXPECT_EQ(on_diskette("BIG.BIN", &is_there), big);
    EXPECT_TRUE(is_there);
    EXPECT_EQ(on_diskette("small.txt", &is_there), "small");
    std::string report;
    EXPECT_TRUE(testing_support::fsck_clean(device(), &report)) << report;
    // The image under the device holds them: nothing was staged beside it.
    EXPECT_EQ(testing_support::names_in(dir.path()), (std::vector<std::string>{"disk.img"}));
}

TEST_F(DeviceCall, OneMcopyPutsTheCallsFilesIn)
{
    const int mcopy = media::mtool_runs("mcopy");
    ASSERT_FALSE(media::is_failure(medium->begin_call(told)));
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(copy(*medium, k, ("F" + std::to_string(k) + ".TXT").c_str(), std::string(1000, 'a' + k)));
    media::CallEnd end{};
    ASSERT_TRUE(medium->end_call(end)) << media::failure_text(end.why);
    EXPECT_EQ(told.kept_members.size(), 5u);
    EXPECT_EQ(media::mtool_runs("mcopy") - mcopy, 1);
}

// A copy that does not read back equal never counts: it is taken off the
// diskette again, and its failure names the diskette.
TEST_F(DeviceCall, ACopyThatReadsBackWrongIsLostAndRemoved)
{
    ASSERT_FALSE(media::is_failure(medium->begin_call(told)));
    media::set_image_read_back_fault(2);
    ASSERT_TRUE(copy(*medium, 0, "GOOD.TXT", "good"));
    ASSERT_TRUE(copy(*medium, 1, "BAD.TXT", "bad"));
    media::CallEnd end{};
    ASSERT_TRUE(medium->end_call(end)) << media::failure_text(end.why);
    EXPECT_EQ(told.kept_members, (std::vector<int>{0}));
    EXPECT_EQ(told.lost_members, (std::vector<int>{1}));
    EXPECT_EQ(told.lost_why, (std::vector<std::string>{"the copy read back from the diskette differs"}));
    media::release_drives();
    EXPECT_EQ(names_on_diskette(), (std::vector<std::string>{"GOOD.TXT"}));
    EXPECT_TRUE(testing_support::fsck_clean(device()));
}

// With the catalogue on, a copy counts only when the bytes read back from
// the medium have the SHA-256 that its source's bytes had as they were copied.
TEST_F(DeviceCall, ACopyWhoseBytesReadBackWithAnotherHashIsLost)
{
    const std::string sha_of_good = "770e607624d689265ca6c44884d0807d9b054d23c473c106c72be9de08b7376c";
    told.digests = {sha_of_good, sha_of_good};
    ASSERT_FALSE(media::is_failure(medium->begin_call(told)));
    ASSERT_TRUE(copy(*medium, 0, "GOOD.TXT", "good"));
    ASSERT_TRUE(copy(*medium, 1, "OTHER.TXT", "gooD"));
    media::CallEnd end{};
    ASSERT_TRUE(medium->end_call(end)) << media::failure_text(end.why);
    EXPECT_EQ(told.kept_members, (std::vector<int>{0}));
    EXPECT_EQ(told.lost_members, (std::vector<int>{1}));
    EXPECT_EQ(told.lost_why, (std::vector<std::string>{"the copy read back from the diskette differs"}));
    media::release_drives();
    EXPECT_EQ(names_on_diskette(), (std::vector<std::string>{"GOOD.TXT"}));
}

// A file that stood on the diskette is replaced only once its successor
// reads back equal.
TEST_F(DeviceCall, AFileOfTheNameIsReplacedOnceTheNewCopyReadsBack)
{
    media::release_drives();
    ASSERT_TRUE(dir.write_file("old.txt", "old"));
    ASSERT_TRUE(testing_support::put_in_image(device(), dir.path("old.txt"), "NOTE.TXT"));
    ASSERT_EQ(media::getdfree(1, 1).status, media::DriveSpace::ok);
    ASSERT_FALSE(media::is_failure(medium->begin_call(told)));
    EXPECT_EQ(medium->look_up("NOTE.TXT").kind, media::NameAt::Kind::file);
    ASSERT_TRUE(copy(*medium, 0, "NOTE.TXT", "new"));
    media::CallEnd end{};
    ASSERT_TRUE(medium->end_call(end)) << media::failure_text(end.why);
    EXPECT_EQ(told.kept_members, (std::vector<int>{0}));
    media::release_drives();
    bool is_there = false;
    EXPECT_EQ(on_diskette("NOTE.TXT", &is_there), "new");
    EXPECT_EQ(names_on_diskette(), (std::vector<std::string>{"NOTE.TXT"}));
}

// What the drive's serial table knows: the diskette written as #1, put in
// again for #2, is said before its proposal; for #1 itself it is not.
TEST_F(DeviceCall, TheSameDisketteForTheNextNumberIsSaid)
{
    ASSERT_FALSE(media::is_failure(medium->begin_call(told)));
    ASSERT_TRUE(copy(*medium, 0, "ONE.TXT", "one"));
    media::CallEnd end{};
    ASSERT_TRUE(medium->end_call(end)) << media::failure_text(end.why);
    EXPECT_STREQ(media::getdfree(1, 1).notice, "");
    const media::DriveSpace again = media::getdfree(1, 2);
    ASSERT_EQ(again.status, media::DriveSpace::ok) << again.message;
    EXPECT_STREQ(again.notice, "The diskette in A: was written as #1 in this run (serial 1A2B-3C4D).");
}

// A label the drive gives its diskettes is written onto the device too.
TEST_F(DeviceCall, TheDrivesLabelIsWrittenWithTheFirstCopies)
{
    media::release_drives();
    setenv("ZEB_LABEL_A", "DISK#", 1);
    media::drives_init();
    const media::DriveSpace space = media::getdfree(1, 1);
    ASSERT_EQ(space.status, media::DriveSpace::ok) << space.message;
    EXPECT_EQ(space.free_entries, 111u) << "the label's entry taken";
    medium = media::medium_of(1, 1);
    ASSERT_FALSE(media::is_failure(medium->begin_call(told)));
    ASSERT_TRUE(copy(*medium, 0, "ONE.TXT", "one"));
    media::CallEnd end{};
    ASSERT_TRUE(medium->end_call(end)) << media::failure_text(end.why);
    EXPECT_TRUE(medium->volume().has_label);
    EXPECT_STREQ(medium->volume().label, "DISK1");
    media::release_drives();
    const media::FatVolume volume = media::read_fat_volume(device().c_str());
    ASSERT_EQ(volume.status, media::FatVolume::ok);
    EXPECT_STREQ(volume.name.label, "DISK1");
}

// mtools notes a device that tells no geometry (a loop device) and goes on;
// a failure is said in its own words, never that note's.
TEST_F(DeviceCall, MtoolsWordsOfAFailureLeaveOutTheGeometryNote)
{
    media::release_drives();
    const std::string pattern = "::/NOSUCH.TXT";
    const char* const argv[] = {"mdel", "-i", loop->path().c_str(), pattern.c_str(), nullptr};
    char message[256];
    ASSERT_FALSE(media::run_mtool(argv, message, sizeof message));
    EXPECT_EQ(std::strstr(message, "geometry"), nullptr) << message;
    EXPECT_NE(std::strstr(message, "NOSUCH"), nullptr) << message;
}

} // namespace
