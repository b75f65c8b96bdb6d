/*
 * Runs the platform file layer against real files in a temporary directory and checks both its
 * returned error codes and what is left on disk. A temp file goes through a fixed path: it is
 * created through an open directory descriptor, written, optionally synced, closed, then committed
 * under its final name or discarded. The layer also keeps one registered temp file, shared by the
 * whole process, which remove_temp_file deletes without arguments, so the order of creations,
 * commits and removals decides what each check sees. Injected faults are process state too, and
 * the fixture clears them after each test.
 */
#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cleanup.h"
#include "platform/disk.h"
#include "tests/support/io_faults.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = testing_support::fs;

class FileIoTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Disarming comes first so that a fault a test armed but did not use up cannot reach the
        // closes below or the next test.
        testing_support::disarm_io_faults();
        for (int fd : dirs) {
            EXPECT_EQ(platform::close_directory(fd), 0);
        }
    }
    // The directory at `path`, open until the test ends.
    int open_dir(const std::string& path)
    {
        const platform::DirFile opened = platform::open_directory(path.c_str());
        EXPECT_EQ(opened.error, 0) << path;
        // A failed open is not recorded, so TearDown has no invalid descriptor to close. The check
        // above is an EXPECT because a fatal ASSERT cannot be used in a function that returns a
        // value.
        if (opened.fd >= 0) {
            dirs.push_back(opened.fd);
        }
        return opened.fd;
    }
    testing_support::TempDir dir;
    // Kept in order of opening, so dirs[0] is the directory a test opened first. TearDown closes
    // them before the members are destroyed, while dir still exists.
    std::vector<int> dirs;
};

TEST_F(FileIoTest, KindsOfTheNameAndOfWhatItLeadsTo)
{
    testing_support::write_file(dir.path("file"), "abc");
    fs::create_directory(dir.path("sub"));
    fs::create_symlink(dir.path("file"), dir.path("link"));

    EXPECT_EQ(platform::lstat_path(dir.path("file").c_str()).kind, platform::FileKind::regular);
    EXPECT_EQ(platform::lstat_path(dir.path("sub").c_str()).kind, platform::FileKind::directory);
    EXPECT_EQ(platform::lstat_path(dir.path("link").c_str()).kind, platform::FileKind::symlink);
    // The same link reported as a symlink above now gives the file behind it: size 3 is the length
    // of "abc", not of the path stored in the link, and the inode matches the file's own.
    const platform::PathInfo through = platform::stat_path(dir.path("link").c_str());
    EXPECT_EQ(through.kind, platform::FileKind::regular);
    EXPECT_EQ(through.stamp.size, 3u);
    const platform::PathInfo file = platform::stat_path(dir.path("file").c_str());
    EXPECT_EQ(through.stamp.id.ino, file.stamp.id.ino);
    EXPECT_EQ(platform::lstat_path(dir.path("missing").c_str()).error, ENOENT);
}

TEST_F(FileIoTest, OpenSourceReportsIdentityAndSize)
{
    testing_support::write_file(dir.path("file"), "12345");
    const platform::SourceFile src = platform::open_source(dir.path("file").c_str());
    ASSERT_EQ(src.error, 0);
    EXPECT_EQ(src.info.stamp.size, 5u);
    EXPECT_EQ(src.info.stamp.id.ino, platform::stat_path(dir.path("file").c_str()).stamp.id.ino);
    // The buffer is larger than the file, so read_full meets the end after 5 of 8 bytes. That is a
    // short count with error 0, not a failure.
    char buf[8];
    const platform::ReadResult got = platform::read_full(src.fd, buf, sizeof buf);
    EXPECT_EQ(got.error, 0);
    EXPECT_EQ(std::string(buf, got.count), "12345");
    EXPECT_EQ(platform::close_file(src.fd), 0);

    const platform::SourceFile missing = platform::open_source(dir.path("missing").c_str());
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(missing.fd, -1);
}

TEST_F(FileIoTest, TempFilesAreUniqueHiddenAndTheLastIsRegistered)
{
    const platform::TempFile a = platform::create_temp_file(open_dir(dir.path()), 0644);
    // Same directory, but through a second descriptor and a path with a trailing slash. Creating b
    // also takes over the registration, leaving a unregistered.
    const platform::TempFile b = platform::create_temp_file(open_dir(dir.path() + "/"), 0644);
    ASSERT_EQ(a.error, 0);
    ASSERT_EQ(b.error, 0);
    EXPECT_STRNE(a.name, b.name);
    EXPECT_EQ(std::strchr(a.name, '/'), nullptr);
    EXPECT_EQ(a.name[0], '.');
    std::vector<std::string> both{a.name, b.name};
    // The generated names have no known order, and comparing vectors depends on order, so they are
    // sorted before being matched with the listing.
    std::sort(both.begin(), both.end());
    EXPECT_EQ(testing_support::names_in(dir.path()), both);

    // A file made the ordinary way gets 0666 less the umask, as the temp must.
    testing_support::write_file(dir.path("plain"), "");
    EXPECT_EQ(fs::status(dir.path(a.name)).permissions(), fs::status(dir.path("plain")).permissions());

    platform::remove_temp_file(); // what a signal handler does
    EXPECT_TRUE(fs::exists(dir.path(a.name)));
    EXPECT_FALSE(fs::exists(dir.path(b.name)));
    // Removal took away the name only. The descriptor stays valid, so this close must still
    // succeed.
    EXPECT_EQ(platform::close_file(b.fd), 0);
    // a.fd is still open, so it is handed over with the name; tests that have already closed their
    // temp file pass -1 instead.
    EXPECT_EQ(platform::discard_temp_file(dirs[0], a.fd, a.name), 0);
    EXPECT_FALSE(fs::exists(dir.path(a.name)));
}

TEST_F(FileIoTest, DirectoryThatIsNotThereOrNotADirectoryIsAnError)
{
    testing_support::write_file(dir.path("file"), "");
    const platform::DirFile missing = platform::open_directory(dir.path("none").c_str());
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(missing.fd, -1);
    const platform::DirFile file = platform::open_directory(dir.path("file").c_str());
    EXPECT_EQ(file.error, ENOTDIR);
    EXPECT_EQ(file.fd, -1);
}

TEST_F(FileIoTest, TempFileInADirectoryRemovedSinceItsOpenIsAnError)
{
    fs::create_directory(dir.path("d"));
    const int dir_fd = open_dir(dir.path("d"));
    // The open descriptor outlives the directory's name, so dir_fd stays valid and the failure
    // comes from creating an entry in a removed directory.
    fs::remove(dir.path("d"));
    const platform::TempFile t = platform::create_temp_file(dir_fd, 0644);
    EXPECT_EQ(t.error, ENOENT);
    EXPECT_EQ(t.fd, -1);
}

TEST_F(FileIoTest, CommitReplacesASymbolicLinkNotItsTarget)
{
    testing_support::write_file(dir.path("target"), "target");
    fs::create_symlink(dir.path("target"), dir.path("name"));
    const int dir_fd = open_dir(dir.path());
    const platform::TempFile t = platform::create_temp_file(dir_fd, 0644);
    ASSERT_EQ(t.error, 0);
    ASSERT_EQ(platform::write_full(t.fd, "copy", 4), 0);
    ASSERT_EQ(platform::close_file(t.fd), 0);
    ASSERT_EQ(platform::commit_temp_file(dir_fd, t.name, "name"), 0);

    // The commit replaces the directory entry itself. Had it written through the link, "name"
    // would still be a link and "target" would hold "copy".
    EXPECT_FALSE(fs::is_symlink(dir.path("name")));
    EXPECT_EQ(testing_support::read_file(dir.path("name")), "copy");
    EXPECT_EQ(testing_support::read_file(dir.path("target")), "target");
    EXPECT_FALSE(fs::exists(dir.path(t.name)));
    platform::remove_temp_file(); // forgotten at the commit: must not touch the name
    EXPECT_TRUE(fs::exists(dir.path("name")));
}

// The registration holds the directory, not a path: the removal and the
// rename still find the file after its directory was renamed.
TEST_F(FileIoTest, TempFileIsFoundThroughItsDirectoryNotItsPath)
{
    fs::create_directory(dir.path("d"));
    const int dir_fd = open_dir(dir.path("d"));
    const platform::TempFile removed = platform::create_temp_file(dir_fd, 0644);
    ASSERT_EQ(removed.error, 0);
    fs::rename(dir.path("d"), dir.path("e"));
    platform::remove_temp_file();
    EXPECT_TRUE(testing_support::names_in(dir.path("e")).empty());
    EXPECT_EQ(platform::close_file(removed.fd), 0);

    // Path "d" no longer exists, yet creation works because dir_fd still refers to the same
    // directory, now called "e".
    const platform::TempFile kept = platform::create_temp_file(dir_fd, 0644);
    ASSERT_EQ(kept.error, 0);
    fs::rename(dir.path("e"), dir.path("f"));
    ASSERT_EQ(platform::close_file(kept.fd), 0);
    ASSERT_EQ(platform::commit_temp_file(dir_fd, kept.name, "name"), 0);
    EXPECT_EQ(platform::sync_directory(dir_fd), 0);
    // One entry proves both halves of the rename: the final name is present and the temp name is
    // gone.
    EXPECT_EQ(testing_support::names_in(dir.path("f")), std::vector<std::string>{"name"});
}

TEST_F(FileIoTest, LargeWriteAndReadRoundTrip)
{
    // 3145735 bytes: big enough that the transfer may take several calls, and the odd 7 keeps the
    // size off any round block boundary.
    const std::string bytes = testing_support::pattern_bytes(3 * 1024 * 1024 + 7);
    const int dir_fd = open_dir(dir.path());
    const platform::TempFile t = platform::create_temp_file(dir_fd, 0644);
    ASSERT_EQ(t.error, 0);
    ASSERT_EQ(platform::write_full(t.fd, bytes.data(), bytes.size()), 0);
    ASSERT_EQ(platform::sync_file(t.fd), 0);
    ASSERT_EQ(platform::close_file(t.fd), 0);

    const platform::SourceFile src = platform::open_source(dir.path(t.name).c_str());
    ASSERT_EQ(src.error, 0);
    // Ten spare bytes make the read ask for more than the file holds, so it has to reach the end
    // rather than stop at a full buffer.
    std::string back(bytes.size() + 10, '\0');
    const platform::ReadResult got = platform::read_full(src.fd, back.data(), back.size());
    EXPECT_EQ(got.error, 0);
    EXPECT_EQ(got.count, bytes.size()); // short only at the end of the file
    back.resize(got.count);
    EXPECT_TRUE(back == bytes);
    EXPECT_EQ(platform::close_file(src.fd), 0);
    // t.fd was closed earlier and its number may since have been reused for another file, so -1 is
    // passed and just the name is removed.
    EXPECT_EQ(platform::discard_temp_file(dir_fd, -1, t.name), 0);
    EXPECT_FALSE(fs::exists(dir.path(t.name)));
}

TEST_F(FileIoTest, FaultSeamFailsTheChosenCallOnce)
{
    const int dir_fd = open_dir(dir.path());
    const platform::TempFile t = platform::create_temp_file(dir_fd, 0644);
    ASSERT_EQ(t.error, 0);
    // Counting starts when the fault is armed. Each one-byte write_full needs a single write, so
    // "a" and "b" pass, "c" is the third call and fails, and "d" shows the fault is spent.
    platform::set_io_fault(platform::FaultCall::write, 3, ENOSPC);
    EXPECT_EQ(platform::write_full(t.fd, "a", 1), 0);
    EXPECT_EQ(platform::write_full(t.fd, "b", 1), 0);
    EXPECT_EQ(platform::write_full(t.fd, "c", 1), ENOSPC);
    EXPECT_EQ(platform::write_full(t.fd, "d", 1), 0);
    platform::set_io_fault(platform::FaultCall::fsync, 1, EIO);
    EXPECT_EQ(platform::sync_file(t.fd), EIO);
    EXPECT_EQ(platform::sync_file(t.fd), 0);
    // Directory syncs are counted apart from file syncs; with 2, the first passes, the second
    // fails and the third passes again.
    platform::set_io_fault(platform::FaultCall::dir_fsync, 2, EIO);
    EXPECT_EQ(platform::sync_directory(dir_fd), 0);
    EXPECT_EQ(platform::sync_directory(dir_fd), EIO);
    EXPECT_EQ(platform::sync_directory(dir_fd), 0);
    platform::set_io_fault(platform::FaultCall::close, 1, EIO);
    EXPECT_EQ(platform::close_file(t.fd), EIO);
    // Nothing is opened between the two closes, so the number cannot have been reused and EBADF is
    // certain to mean this file.
    EXPECT_EQ(platform::close_file(t.fd), EBADF); // the faulted close closed it
    // "c" is absent, so the failed write put nothing in the file, and "d" follows "b" directly.
    EXPECT_EQ(testing_support::read_file(dir.path(t.name)), "abd");
    EXPECT_EQ(platform::discard_temp_file(dir_fd, -1, t.name), 0);
}

struct SyncDirectoryCase {
    int error;    // of the fsync
    int reported; // by sync_directory
};
// GoogleTest prints a parameter through this operator, so a failing case shows the error's text
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const SyncDirectoryCase& c) { return os << std::strerror(c.error); }

// Takes open_dir and TearDown from the fixture; WithParamInterface adds GetParam without bringing
// in a second Test base.
class SyncDirectoryTest : public FileIoTest, public ::testing::WithParamInterface<SyncDirectoryCase> {};

// A file system that cannot sync a directory has nothing more to write.
TEST_P(SyncDirectoryTest, OnlyAnUnsupportedSyncCountsAsDone)
{
    const int dir_fd = open_dir(dir.path());
    platform::set_io_fault(platform::FaultCall::dir_fsync, 1, GetParam().error);
    EXPECT_EQ(platform::sync_directory(dir_fd), GetParam().reported);
}

// The first three errors are reported as 0, while EIO, ENOSPC and EROFS come back unchanged.
// ENOTSUP and EOPNOTSUPP share a value on Linux but may differ elsewhere, so both are listed.
INSTANTIATE_TEST_SUITE_P(Errors, SyncDirectoryTest,
                         ::testing::Values(SyncDirectoryCase{EINVAL, 0}, SyncDirectoryCase{ENOTSUP, 0},
                                           SyncDirectoryCase{EOPNOTSUPP, 0}, SyncDirectoryCase{EIO, EIO},
                                           SyncDirectoryCase{ENOSPC, ENOSPC}, SyncDirectoryCase{EROFS, EROFS}));

} // namespace
