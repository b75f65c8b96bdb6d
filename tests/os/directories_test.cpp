/*
 * Checks what volume_of tells of a path: its kind, the identity of its file system, and the error
 * when nothing is there.
 */
#include "os/directories.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "os/file_io.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = testing_support::fs;
using testing_support::write_file;

TEST(VolumeOf, KindAndIdentityOfWhatStandsThere)
{
    testing_support::TempDir dir;
    fs::create_directory(dir.path("sub"));
    write_file(dir.path("image.img"), "x");
    const os::VolumeInfo top = os::volume_of(dir.path().c_str());
    const os::VolumeInfo sub = os::volume_of((dir.path("sub")).c_str());
    const os::VolumeInfo image = os::volume_of((dir.path("image.img")).c_str());
    ASSERT_EQ(top.error, 0);
    EXPECT_EQ(top.kind, os::FileKind::directory);
    EXPECT_EQ(image.kind, os::FileKind::regular);
    EXPECT_EQ(sub.id.dev, top.id.dev);
    // Entries of one directory share device and file system id, unless something is mounted on
    // them.
    EXPECT_EQ(sub.id.fsid, top.id.fsid);
    EXPECT_EQ(image.id.dev, top.id.dev);
    EXPECT_EQ(top.id.dev, os::stat_path(dir.path().c_str()).stamp.id.dev);

    const os::VolumeInfo proc = os::volume_of("/proc/self");
    ASSERT_EQ(proc.error, 0);
    // Either part may tell two file systems apart, so one difference is enough.
    EXPECT_TRUE(proc.id.dev != top.id.dev || proc.id.fsid != top.id.fsid);
    EXPECT_EQ(os::volume_of((dir.path("missing")).c_str()).error, ENOENT);
}

} // namespace
