/*
 * Checks the file calls beneath the copy against real files in a directory made for each test. A
 * temporary file is created, written, synced and closed, then either committed to its final name
 * or discarded, and the one created last is registered so that remove_temp_file() can find it.
 * Errors come back as errno values, with 0 for success. The fault seam is state shared by the
 * whole process, so the fixture clears it after each test.
 */
#include "platform/file_io.h"

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/cleanup.h"
#include "platform/disk.h"
#include "tests/transfer/temp_dir.h"

namespace {

using transfer_test::fs::perms;
namespace fs = transfer_test::fs;

class FileIoTest : public ::testing::Test {
protected:
    // Passing 0 disarms a call. A test that stops early at an ASSERT could otherwise leave its
    // fault waiting for the next test.
    void TearDown() override
    {
        for (auto call : {platform::FaultCall::write, platform::FaultCall::fsync, platform::FaultCall::close}) {
            platform::set_io_fault(call, 0, 0);
        }
    }
    transfer_test::TempDir dir;
};

// lstat_path describes the name itself and stat_path what it leads to, so the same link is a
// symlink to the one and a regular file of 3 bytes to the other. The inode shows that it is the
// very file, not one like it.
TEST_F(FileIoTest, KindsOfTheNameAndOfWhatItLeadsTo)
{
    transfer_test::write_file(dir / "file", "abc");
    fs::create_directory(dir / "sub");
    fs::create_symlink(dir / "file", dir / "link");

    EXPECT_EQ(platform::lstat_path((dir / "file").c_str()).kind, platform::FileKind::regular);
    EXPECT_EQ(platform::lstat_path((dir / "sub").c_str()).kind, platform::FileKind::directory);
    EXPECT_EQ(platform::lstat_path((dir / "link").c_str()).kind, platform::FileKind::symlink);
    const platform::PathInfo through = platform::stat_path((dir / "link").c_str());
    EXPECT_EQ(through.kind, platform::FileKind::regular);
    EXPECT_EQ(through.stamp.size, 3u);
    const platform::PathInfo file = platform::stat_path((dir / "file").c_str());
    EXPECT_EQ(through.stamp.id.ino, file.stamp.id.ino);
    // A missing name is reported in the error field of the result.
    EXPECT_EQ(platform::lstat_path((dir / "missing").c_str()).error, ENOENT);
}

// The identity and size come with the opened file, so a caller can compare them with what it knew
// of the path before.
TEST_F(FileIoTest, OpenSourceReportsIdentityAndSize)
{
    transfer_test::write_file(dir / "file", "12345");
    const platform::SourceFile src = platform::open_source((dir / "file").c_str());
    ASSERT_EQ(src.error, 0);
    EXPECT_EQ(src.info.stamp.size, 5u);
    EXPECT_EQ(src.info.stamp.id.ino, platform::stat_path((dir / "file").c_str()).stamp.id.ino);
    char buf[8];
    // The buffer holds 8 bytes and the file 5: reaching the end early is no error, and the count
    // tells how much of the buffer is valid.
    const platform::ReadResult got = platform::read_full(src.fd, buf, sizeof buf);
    EXPECT_EQ(got.error, 0);
    EXPECT_EQ(std::string(buf, got.count), "12345");
    EXPECT_EQ(platform::close_file(src.fd), 0);

    const platform::SourceFile missing = platform::open_source((dir / "missing").c_str());
    EXPECT_EQ(missing.error, ENOENT);
    // A failed open gives -1, so there is no descriptor to close.
    EXPECT_EQ(missing.fd, -1);
}

// Two temporary files exist at once, but only one can be registered: creating the second takes the
// place of the first.
TEST_F(FileIoTest, TempFilesAreUniqueHiddenAndTheLastIsRegistered)
{
    char first[platform::kPathBytes];
    char second[platform::kPathBytes];
    const platform::TempFile a = platform::create_temp_file(dir.path().c_str(), first, sizeof first);
    // The directory is given with a trailing slash this time, and the file must still land
    // directly in it.
    const platform::TempFile b = platform::create_temp_file((dir.path() + "/").c_str(), second, sizeof second);
    ASSERT_EQ(a.error, 0);
    ASSERT_EQ(b.error, 0);
    EXPECT_STRNE(first, second);
    EXPECT_EQ(fs::path(first).parent_path(), fs::path(dir.path()));
    EXPECT_EQ(fs::path(second).parent_path(), fs::path(dir.path()));
    EXPECT_EQ(fs::path(first).filename().string()[0], '.');

    // A file made the ordinary way gets 0666 less the umask, as the temp must.
    transfer_test::write_file(dir / "plain", "");
    EXPECT_EQ(fs::status(first).permissions(), fs::status(dir / "plain").permissions());

    platform::remove_temp_file(); // what a signal handler does
    EXPECT_TRUE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    // Removing the name does not close the file, so the descriptor of the second is still open and
    // has to be closed here.
    EXPECT_EQ(platform::close_file(b.fd), 0);
    // The first file is no longer registered, so it has to be discarded by its path, together with
    // its open descriptor.
    EXPECT_EQ(platform::discard_temp_file(a.fd, first), 0);
    EXPECT_FALSE(fs::exists(first));
}

// Creation fails with the system's error and no descriptor; the missing directory is not made.
TEST_F(FileIoTest, TempFileInAMissingDirectoryIsAnError)
{
    char path[platform::kPathBytes];
    const platform::TempFile t = platform::create_temp_file((dir / "none").c_str(), path, sizeof path);
    EXPECT_EQ(t.error, ENOENT);
    EXPECT_EQ(t.fd, -1);
}

// Goes through the whole life of a temporary file up to the commit, with a link standing at the
// final name.
TEST_F(FileIoTest, CommitReplacesASymbolicLinkNotItsTarget)
{
    transfer_test::write_file(dir / "target", "target");
    fs::create_symlink(dir / "target", dir / "name");
    char path[platform::kPathBytes];
    const platform::TempFile t = platform::create_temp_file(dir.path().c_str(), path, sizeof path);
    ASSERT_EQ(t.error, 0);
    ASSERT_EQ(platform::write_full(t.fd, "copy", 4), 0);
    // The commit works on paths, not on the descriptor, so the file is written and closed first,
    // and an error from the close is seen before the name is touched.
    ASSERT_EQ(platform::close_file(t.fd), 0);
    ASSERT_EQ(platform::commit_temp_file(path, (dir / "name").c_str()), 0);

    // Reading the name would follow a link, so the kind is checked as well: the name must now be
    // the file itself, with the old target unchanged.
    EXPECT_FALSE(fs::is_symlink(dir / "name"));
    EXPECT_EQ(transfer_test::read_file(dir / "name"), "copy");
    EXPECT_EQ(transfer_test::read_file(dir / "target"), "target");
    platform::remove_temp_file(); // forgotten at the commit: must not touch the name
    EXPECT_TRUE(fs::exists(dir / "name"));
}

// At 3145735 bytes the data may take more than one system call to move; write_full and read_full
// have to carry on until all of it is through.
TEST_F(FileIoTest, LargeWriteAndReadRoundTrip)
{
    const std::string bytes = transfer_test::pattern_bytes(3 * 1024 * 1024 + 7);
    char path[platform::kPathBytes];
    const platform::TempFile t = platform::create_temp_file(dir.path().c_str(), path, sizeof path);
    ASSERT_EQ(t.error, 0);
    ASSERT_EQ(platform::write_full(t.fd, bytes.data(), bytes.size()), 0);
    ASSERT_EQ(platform::sync_file(t.fd), 0);
    ASSERT_EQ(platform::close_file(t.fd), 0);

    const platform::SourceFile src = platform::open_source(path);
    ASSERT_EQ(src.error, 0);
    // Ten bytes more than the file holds, so that the read has to meet the end of the file and
    // report the true count.
    std::string back(bytes.size() + 10, '\0');
    const platform::ReadResult got = platform::read_full(src.fd, back.data(), back.size());
    EXPECT_EQ(got.error, 0);
    EXPECT_EQ(got.count, bytes.size()); // short only at the end of the file
    back.resize(got.count);
    EXPECT_TRUE(back == bytes);
    EXPECT_EQ(platform::close_file(src.fd), 0);
    // The descriptor was closed above, so -1 is passed and only the path is left to remove.
    EXPECT_EQ(platform::discard_temp_file(-1, path), 0);
}

// A fault is set for the nth call of its kind and is spent once it strikes: with 3, the writes of
// a and b succeed, c fails and d succeeds again, with no rearming or clearing.
TEST_F(FileIoTest, FaultSeamFailsTheChosenCallOnce)
{
    char path[platform::kPathBytes];
    const platform::TempFile t = platform::create_temp_file(dir.path().c_str(), path, sizeof path);
    ASSERT_EQ(t.error, 0);
    platform::set_io_fault(platform::FaultCall::write, 3, ENOSPC);
    EXPECT_EQ(platform::write_full(t.fd, "a", 1), 0);
    EXPECT_EQ(platform::write_full(t.fd, "b", 1), 0);
    EXPECT_EQ(platform::write_full(t.fd, "c", 1), ENOSPC);
    EXPECT_EQ(platform::write_full(t.fd, "d", 1), 0);
    platform::set_io_fault(platform::FaultCall::fsync, 1, EIO);
    EXPECT_EQ(platform::sync_file(t.fd), EIO);
    EXPECT_EQ(platform::sync_file(t.fd), 0);
    platform::set_io_fault(platform::FaultCall::close, 1, EIO);
    EXPECT_EQ(platform::close_file(t.fd), EIO);
    EXPECT_EQ(platform::close_file(t.fd), EBADF); // the faulted close closed it
    // The failed write left nothing behind, so the file holds the other three letters in order.
    EXPECT_EQ(transfer_test::read_file(path), "abd");
    EXPECT_EQ(platform::discard_temp_file(-1, path), 0);
}

} // namespace
