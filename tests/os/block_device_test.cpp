// Block devices as drives, on loop devices over diskette images: the
// exclusive open, size and write protection, buffers dropped so that an
// image swapped under the device is read as the new diskette, the mount
// point of a busy device; and the mountinfo parser on literal bytes.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "os/block_device.h"
#include "os/file_io.h"
#include "tests/support/loop_device.h"
#include "tests/support/mtools_run.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::LoopDevice;

// One mountinfo text with the device number to look up in it. A null `expected` means the lookup
// must return false, and the output buffer is then not compared.
struct MountCase {
    const char* name;
    const char* text;
    unsigned major, minor;
    const char* expected; // null: none found
};

// The doubled backslash puts a real one into the text, so the parser sees `\040` and must turn it
// into a blank, as it must turn `\134` into a backslash. The two rows that look for 7:1 next to
// 7:10 and 17:1 hold the match to the whole major:minor field: a plain substring search would find
// 7:1 in both.
const MountCase kMountCases[] = {
    {"plain", "22 1 0:21 / /proc rw - proc proc rw\n50 32 7:0 / /media/floppy rw,relatime - vfat /dev/loop0 rw\n", 7, 0,
     "/media/floppy"},
    {"escaped blank", "50 32 7:3 / /tmp/mnt\\040x rw - ext2 /dev/loop3 rw\n", 7, 3, "/tmp/mnt x"},
    {"escaped backslash", "50 32 8:16 / /a\\134b rw - vfat /dev/sdb rw\n", 8, 16, "/a\\b"},
    {"minor is not a prefix", "50 32 7:10 / /ten rw - ext2 /dev/loop10 rw\n", 7, 1, nullptr},
    {"major is not a suffix", "50 32 17:1 / /other rw - ext2 /dev/x rw\n", 7, 1, nullptr},
    {"the first of two", "50 32 8:16 / /one rw - vfat /dev/sdb rw\n51 32 8:16 / /two rw - vfat /dev/sdb rw\n", 8, 16,
     "/one"},
    {"last line without a break", "50 32 2:0 / /floppy rw - vfat /dev/fd0 rw", 2, 0, "/floppy"},
    {"a line cut short", "50 32 8:16\n", 8, 16, nullptr},
    {"empty", "", 8, 16, nullptr},
};

class MountInfo : public ::testing::TestWithParam<MountCase> {};

TEST_P(MountInfo, FindsTheMountPointOfTheDevice)
{
    const MountCase& c = GetParam();
    // Filled beforehand, so that a lookup that returns true without writing a path fails the
    // comparison below instead of reading stray bytes.
    char out[64] = "untouched";
    const bool is_found = os::mount_point_in(c.text, c.major, c.minor, out, sizeof out);
    ASSERT_EQ(is_found, c.expected != nullptr);
    if (c.expected != nullptr) {
        EXPECT_STREQ(out, c.expected);
    }
}

// gtest takes letters, digits and underscores in a parameter's name, so every other character
// becomes an underscore: "escaped blank" runs as escaped_blank. The names must stay distinct after
// this change, or the suite does not register. The cast is needed because isalnum is undefined for
// a negative char.
INSTANTIATE_TEST_SUITE_P(Cases, MountInfo, ::testing::ValuesIn(kMountCases),
                         [](const ::testing::TestParamInfo<MountCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(MountInfoBounds, AMountPointLongerThanTheBufferIsNotFound)
{
    // "/media/floppy" takes 13 characters and its terminator, 14 bytes against the 8 given. The
    // answer must be false rather than a path cut short, which would name some other place.
    char out[8];
    EXPECT_FALSE(os::mount_point_in("50 32 7:0 / /media/floppy rw - vfat /dev/loop0 rw\n", 7, 0, out, sizeof out));
}

TEST(BlockDeviceKinds, ARegularFileIsNoBlockDeviceAndIsNotOpened)
{
    testing_support::TempDir dir;
    ASSERT_TRUE(dir.write_file("disk.img", std::string(512, 'x')));
    EXPECT_FALSE(os::is_block_device(dir.path("disk.img").c_str()));
    // A refusal must carry both signs: ENOTBLK as the error and no open descriptor. The last check
    // shows that the same path is still seen as a regular file by stat_path.
    const os::BlockDevice device = os::open_block_device(dir.path("disk.img").c_str(), os::DeviceUse::look);
    EXPECT_EQ(device.error, ENOTBLK);
    EXPECT_FALSE(device.fd.is_open());
    EXPECT_EQ(os::stat_path(dir.path("disk.img").c_str()).kind, os::FileKind::regular);
}

TEST(BlockDeviceKinds, TheGroupOfANodeIsNamed)
{
    testing_support::TempDir dir;
    ASSERT_TRUE(dir.write_file("node", ""));
    // An owner of -1 leaves the owner as it is, so the group alone changes, to 0. Giving a file to
    // group 0 needs the right to do so; without it the test fails here, with the reason printed.
    ASSERT_EQ(chown(dir.path("node").c_str(), static_cast<uid_t>(-1), 0), 0) << std::strerror(errno);
    char group[32];
    ASSERT_TRUE(os::node_group_name(dir.path("node").c_str(), group, sizeof group));
    EXPECT_STREQ(group, "root");
    EXPECT_FALSE(os::node_group_name(dir.path("missing").c_str(), group, sizeof group));
}

// The serial of the diskette as the device serves it now.
std::uint32_t serial_at(int fd)
{
    unsigned char boot[512];
    const os::ReadResult got = os::read_at(fd, boot, sizeof boot, 0);
    // A failed or short read gives 0, which is neither of the serials the images are made with, so
    // it cannot pass for a diskette in the checks.
    if (got.error != 0 || got.count != sizeof boot)
        return 0;
    // The four bytes at offset 39 of a FAT12 boot sector are the volume serial, lowest byte first.
    // The last byte is widened to unsigned before its shift, because a value of 0x80 or more
    // shifted by 24 does not fit a signed int.
    return boot[39] | boot[40] << 8 | boot[41] << 16 | static_cast<std::uint32_t>(boot[42]) << 24;
}

// Makes two 1440 KB images that differ in their serials. A test attaches the first to a loop
// device, and `second` holds the bytes of the other, ready to be swapped in. Both images live in
// `dir`, so they last as long as the test object.
class LoopDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so on a machine without loop
        // devices these tests are reported as skipped, not failed.
        if (const char* why = testing_support::loop_devices_missing())
            GTEST_SKIP() << why;
        ASSERT_FALSE(dir.path().empty());
        ASSERT_TRUE(make_image("first.img", "11111111"));
        ASSERT_TRUE(make_image("second.img", "22222222"));
        ASSERT_TRUE(testing_support::read_file(dir.path("second.img"), &second));
    }
    bool make_image(const std::string& name, const std::string& serial)
    {
        return testing_support::make_serial_image(dir.path(name), "1440", serial);
    }

    testing_support::TempDir dir;
    std::string second;
};

TEST_F(LoopDrive, IsOpenedExclusivelyWithItsSize)
{
    const LoopDevice loop(dir.path("first.img"), false);
    ASSERT_FALSE(loop.path().empty()) << loop.error();
    EXPECT_TRUE(os::is_block_device(loop.path().c_str()));
    EXPECT_EQ(os::stat_path(loop.path().c_str()).kind, os::FileKind::block_device);
    // Must stay in scope to the end of the test: the opens below are judged against this exclusive
    // hold.
    const os::BlockDevice held = os::open_block_device(loop.path().c_str(), os::DeviceUse::write_exclusive);
    ASSERT_EQ(held.error, 0) << std::strerror(held.error);
    const os::DeviceFacts facts = os::device_facts(held.fd.get());
    ASSERT_EQ(facts.error, 0) << std::strerror(facts.error);
    // 1440 * 1024 bytes, which is 2880 sectors of 512.
    EXPECT_EQ(facts.bytes, 1474560u);
    EXPECT_FALSE(facts.is_read_only);
    // Exclusion works between two opens of the same process too, so no second process is needed to
    // see EBUSY.
    EXPECT_EQ(os::open_block_device(loop.path().c_str(), os::DeviceUse::write_exclusive).error, EBUSY);
    // A look or a read does not take it exclusively.
    EXPECT_EQ(os::open_block_device(loop.path().c_str(), os::DeviceUse::look).error, 0);
    EXPECT_EQ(os::open_block_device(loop.path().c_str(), os::DeviceUse::read).error, 0);
}

TEST_F(LoopDrive, AttachedReadOnlyIsTakenForWriteProtected)
{
    const LoopDevice loop(dir.path("first.img"), true);
    ASSERT_FALSE(loop.path().empty()) << loop.error();
    // The open for writing is expected to succeed even on a read-only device. Write protection
    // shows in device_facts alone, so a caller has to ask for the facts before it writes.
    const os::BlockDevice held = os::open_block_device(loop.path().c_str(), os::DeviceUse::write_exclusive);
    ASSERT_EQ(held.error, 0) << std::strerror(held.error);
    const os::DeviceFacts facts = os::device_facts(held.fd.get());
    ASSERT_EQ(facts.error, 0);
    EXPECT_TRUE(facts.is_read_only);
}

// What is written through the device and synced is counted as written to it.
TEST_F(LoopDrive, CountsTheBytesWrittenToIt)
{
    const LoopDevice loop(dir.path("first.img"), false);
    ASSERT_FALSE(loop.path().empty()) << loop.error();
    const os::BlockDevice held = os::open_block_device(loop.path().c_str(), os::DeviceUse::write_exclusive);
    ASSERT_EQ(held.error, 0) << std::strerror(held.error);
    std::uint64_t before = 0;
    ASSERT_EQ(os::bytes_written_to(held.fd.get(), &before), 0);
    const std::string block(8192, 'z');
    // The offset of 1 MiB plus 8192 bytes ends at 1056768, well inside the 1474560 bytes of the
    // image.
    ASSERT_EQ(pwrite(held.fd.get(), block.data(), block.size(), 1 << 20), static_cast<ssize_t>(block.size()));
    // The write above lands in the kernel's buffers first. Without the sync the count could be
    // read before the bytes have gone to the device.
    ASSERT_EQ(os::sync_file(held.fd.get()), 0);
    std::uint64_t after = 0;
    ASSERT_EQ(os::bytes_written_to(held.fd.get(), &after), 0);
    // At least the block's size: the counter belongs to the device, so other writes to it in
    // between may add to the difference.
    EXPECT_GE(after - before, block.size());
}

// One way to drop the buffers. The function takes an open device descriptor and returns 0 on
// success.
struct DropCase {
    const char* name;
    int (*drop)(int fd);
};

// LoopDrive already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class DroppedBuffers : public LoopDrive, public ::testing::WithParamInterface<DropCase> {};

// The kernel serves the old diskette's blocks from its buffers until they
// are dropped; another program holds the device open meanwhile.
TEST_P(DroppedBuffers, ShowTheImageSwappedUnderTheDevice)
{
    const LoopDevice loop(dir.path("first.img"), false);
    ASSERT_FALSE(loop.path().empty()) << loop.error();
    ASSERT_TRUE(loop.read_through(4096));
    const os::BlockDevice held = os::open_block_device(loop.path().c_str(), os::DeviceUse::write_exclusive);
    ASSERT_EQ(held.error, 0) << std::strerror(held.error);
    // This read also puts the boot sector into the kernel's buffers, which the next steps depend
    // on.
    ASSERT_EQ(serial_at(held.fd.get()), 0x11111111u);
    ASSERT_TRUE(loop.swap_in(second));
    // The old serial must still be served after the swap. If the new one showed up by itself, the
    // last check would pass with a drop that does nothing.
    ASSERT_EQ(serial_at(held.fd.get()), 0x11111111u) << "the kernel noticed the change itself";
    ASSERT_EQ(GetParam().drop(held.fd.get()), 0);
    EXPECT_EQ(serial_at(held.fd.get()), 0x22222222u);
}

const DropCase kDropCases[] = {
    {"BLKFLSBUF", os::drop_device_buffers},
    {"SyncAndFadvise", os::drop_cached_pages},
};

INSTANTIATE_TEST_SUITE_P(Ways, DroppedBuffers, ::testing::ValuesIn(kDropCases),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// A device with a file system mounted on it is busy for the exclusive
// open, and its mount point is found.
TEST_F(LoopDrive, MountedIsBusyAndItsMountPointFound)
{
    if (access("/sbin/mkfs.ext2", X_OK) != 0)
        GTEST_SKIP() << "no mkfs.ext2 (e2fsprogs): the mount of a device is not tried";
    // 2 MiB of zeros, the room in which mkfs.ext2 lays out its file system.
    ASSERT_TRUE(dir.write_file("ext.img", std::string(1 << 21, '\0')));
    ASSERT_TRUE(testing_support::run_tool({"/sbin/mkfs.ext2", "-q", "-F", dir.path("ext.img")}).is_ok);
    const LoopDevice loop(dir.path("ext.img"), false);
    ASSERT_FALSE(loop.path().empty()) << loop.error();
    // The blank in the name is deliberate: mountinfo writes it as \040, so the lookup has to undo
    // the escape on the kernel's own text as well.
    ASSERT_TRUE(dir.make_dir("mount point"));
    const std::string point = dir.path("mount point");
    // Mounting needs privileges and ext2 support in the kernel, so a refusal skips the test
    // instead of failing it.
    if (mount(loop.path().c_str(), point.c_str(), "ext2", 0, nullptr) != 0)
        GTEST_SKIP() << "ext2 cannot be mounted here (" << std::strerror(errno) << "): the mount is not tried";
    EXPECT_EQ(os::open_block_device(loop.path().c_str(), os::DeviceUse::write_exclusive).error, EBUSY);
    char found[256];
    const bool is_found = os::mount_point_of(loop.path().c_str(), found, sizeof found);
    // Unmounted before the ASSERT, which returns from the test when it fails and would leave the
    // mount behind, with the device busy and the directory in use.
    umount(point.c_str());
    ASSERT_TRUE(is_found);
    EXPECT_STREQ(found, point.c_str());
}

} // namespace
