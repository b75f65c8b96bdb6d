/*
 * Exercises the file calls on real files in a temporary directory: path kinds, opening, full reads
 * and writes, syncing, the in-kernel copy and the flush. Errors that a healthy disk does not give
 * are injected with set_io_fault, which names a call, which occurrence of it fails, and the error.
 * The range tests share a fixture that opens a 300000 byte source and an empty temporary file, and
 * parameterized suites run one body over a table of errors. The base fixture disarms faults and
 * closes directories after each test, so temporary files have to be discarded before its TearDown
 * runs.
 */
#include "os/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
// A second process holding a lock, a FIFO, and descriptors of the test's own.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/cleanup.h"
#include "os/directories.h"
#include "os/temp_files.h"
#include "os/file_search.h"
#include "tests/os/file_io_fixture.h"
#include "os/io_faults.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = testing_support::fs;
using testing_support::discard;
using testing_support::FileIoTest;


TEST_F(FileIoTest, KindsOfTheNameAndOfWhatItLeadsTo)
{
    testing_support::write_file(dir.path("file"), "abc");
    fs::create_directory(dir.path("sub"));
    fs::create_symlink(dir.path("file"), dir.path("link"));

    EXPECT_EQ(os::lstat_path(dir.path("file").c_str()).kind, os::FileKind::regular);
    EXPECT_EQ(os::lstat_path(dir.path("sub").c_str()).kind, os::FileKind::directory);
    EXPECT_EQ(os::lstat_path(dir.path("link").c_str()).kind, os::FileKind::symlink);
    // stat_path follows the link, so kind, size and inode are those of the file with its 3 bytes,
    // while lstat_path above reports the link itself.
    const os::PathInfo through = os::stat_path(dir.path("link").c_str());
    EXPECT_EQ(through.kind, os::FileKind::regular);
    EXPECT_EQ(through.stamp.size, 3u);
    const os::PathInfo file = os::stat_path(dir.path("file").c_str());
    EXPECT_EQ(through.stamp.id.ino, file.stamp.id.ino);
    EXPECT_EQ(os::lstat_path(dir.path("missing").c_str()).error, ENOENT);
}

TEST_F(FileIoTest, OpenSourceReportsIdentityAndSize)
{
    testing_support::write_file(dir.path("file"), "12345");
    os::SourceFile src = os::open_source(dir.path("file").c_str());
    ASSERT_EQ(src.error, 0);
    EXPECT_EQ(src.info.stamp.size, 5u);
    EXPECT_EQ(src.info.stamp.id.ino, os::stat_path(dir.path("file").c_str()).stamp.id.ino);
    char buf[8];
    // The buffer holds 8 bytes and the file 5. The end of the file makes the count short without
    // being an error.
    const os::ReadResult got = os::read_full(src.fd.get(), buf, sizeof buf);
    EXPECT_EQ(got.error, 0);
    EXPECT_EQ(std::string(buf, got.count), "12345");
    EXPECT_EQ(src.fd.close(), 0);

    os::SourceFile missing = os::open_source(dir.path("missing").c_str());
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_FALSE(missing.fd.is_open());
}

TEST_F(FileIoTest, DirectoryThatIsNotThereOrNotADirectoryIsAnError)
{
    testing_support::write_file(dir.path("file"), "");
    os::DirFile missing = os::open_directory(dir.path("none").c_str());
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_FALSE(missing.fd.is_open());
    os::DirFile file = os::open_directory(dir.path("file").c_str());
    EXPECT_EQ(file.error, ENOTDIR);
    EXPECT_FALSE(file.fd.is_open());
}

TEST_F(FileIoTest, LargeWriteAndReadRoundTrip)
{
    // The 7 odd bytes keep the size off any block boundary, so the last piece is a partial one.
    const std::string bytes = testing_support::pattern_bytes(3 * 1024 * 1024 + 7);
    const int dir_fd = open_dir(dir.path());
    os::TempFile t = os::create_temp_file(dir_fd, 0644);
    ASSERT_EQ(t.error, 0);
    ASSERT_EQ(os::write_full(t.fd.get(), bytes.data(), bytes.size()), 0);
    ASSERT_EQ(os::sync_file(t.fd.get()), 0);
    ASSERT_EQ(t.fd.close(), 0);

    os::SourceFile src = os::open_source(dir.path(t.name).c_str());
    ASSERT_EQ(src.error, 0);
    // Ten bytes more than were written, so the read has to run into the end of the file; extra
    // bytes in the file would show in the count.
    std::string back(bytes.size() + 10, '\0');
    const os::ReadResult got = os::read_full(src.fd.get(), back.data(), back.size());
    EXPECT_EQ(got.error, 0);
    EXPECT_EQ(got.count, bytes.size()); // short only at the end of the file
    back.resize(got.count);
    EXPECT_TRUE(back == bytes);
    EXPECT_EQ(src.fd.close(), 0);
    EXPECT_EQ(os::discard_temp_file(dir_fd, t.name), 0);
    EXPECT_FALSE(fs::exists(dir.path(t.name)));
}

TEST_F(FileIoTest, FaultSeamFailsTheChosenCallOnce)
{
    const int dir_fd = open_dir(dir.path());
    os::TempFile t = os::create_temp_file(dir_fd, 0644);
    ASSERT_EQ(t.error, 0);
    // The count starts at the moment of arming: of the four one-byte writes that follow, "a" and
    // "b" pass, "c" fails, and "d" passes again because the fault is spent.
    os::set_io_fault(os::FaultCall::write, 3, ENOSPC);
    EXPECT_EQ(os::write_full(t.fd.get(), "a", 1), 0);
    EXPECT_EQ(os::write_full(t.fd.get(), "b", 1), 0);
    EXPECT_EQ(os::write_full(t.fd.get(), "c", 1), ENOSPC);
    EXPECT_EQ(os::write_full(t.fd.get(), "d", 1), 0);
    os::set_io_fault(os::FaultCall::fsync, 1, EIO);
    EXPECT_EQ(os::sync_file(t.fd.get()), EIO);
    EXPECT_EQ(os::sync_file(t.fd.get()), 0);
    os::set_io_fault(os::FaultCall::dir_fsync, 2, EIO);
    EXPECT_EQ(os::sync_directory(dir_fd), 0);
    EXPECT_EQ(os::sync_directory(dir_fd), EIO);
    EXPECT_EQ(os::sync_directory(dir_fd), 0);
    os::set_io_fault(os::FaultCall::close, 1, EIO);
    // Released, so that `t.fd` no longer owns the number and the test can close it twice by hand.
    const int raw = t.fd.release();
    EXPECT_EQ(os::close_file(raw), EIO);
    EXPECT_EQ(os::close_file(raw), EBADF); // the faulted close closed it
    // The faulted write put nothing into the file, so "c" is absent and "d" follows "b" directly.
    EXPECT_EQ(testing_support::read_file(dir.path(t.name)), "abd");
    EXPECT_EQ(os::discard_temp_file(dir_fd, t.name), 0);
}

struct SyncDirectoryCase {
    int error;    // of the fsync
    int reported; // by sync_directory
};
// Lets gtest print a failing parameter as the error's text instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const SyncDirectoryCase& c) { return os << std::strerror(c.error); }

class SyncDirectoryTest : public FileIoTest, public ::testing::WithParamInterface<SyncDirectoryCase> {};

// A file system that cannot sync a directory has nothing more to write.
TEST_P(SyncDirectoryTest, OnlyAnUnsupportedSyncCountsAsDone)
{
    const int dir_fd = open_dir(dir.path());
    os::set_io_fault(os::FaultCall::dir_fsync, 1, GetParam().error);
    EXPECT_EQ(os::sync_directory(dir_fd), GetParam().reported);
}

// The first three say that the file system does not support the call, and are reported as 0. EIO,
// ENOSPC and EROFS must come through unchanged, or a lost directory entry would pass for a saved
// one.
INSTANTIATE_TEST_SUITE_P(Errors, SyncDirectoryTest,
                         ::testing::Values(SyncDirectoryCase{EINVAL, 0}, SyncDirectoryCase{ENOTSUP, 0},
                                           SyncDirectoryCase{EOPNOTSUPP, 0}, SyncDirectoryCase{EIO, EIO},
                                           SyncDirectoryCase{ENOSPC, ENOSPC}, SyncDirectoryCase{EROFS, EROFS}));

} // namespace

// ---- in-kernel copy, read-ahead advice, flush to the medium ----

class RangeIoTest : public FileIoTest {
protected:
    // Opens the source and then the temporary file, both at offset 0. The directory opened here
    // becomes dirs[0], which TearDown relies on.
    void SetUp() override
    {
        testing_support::write_file(dir / "src", bytes);
        source = os::open_source((dir / "src").c_str());
        ASSERT_EQ(source.error, 0);
        temp = os::create_temp_file(open_dir(dir.path()), 0644);
        ASSERT_EQ(temp.error, 0);
    }
    void TearDown() override
    {
        if (source.fd.is_open()) {
            source.fd.close();
        }
        // Has to come before the base TearDown, which closes the directory descriptor that the
        // removal goes through.
        discard(dirs[0].get(), temp);
        FileIoTest::TearDown();
    }
    std::string copied() const { return testing_support::read_file(dir / temp.name); }

    // The tests split this size: 100000 bytes by the kernel, 50000 by hand and the remaining
    // 150000 by the kernel again.
    const std::string bytes = testing_support::pattern_bytes(300000);
    os::SourceFile source{};
    os::TempFile temp{};
};

// Both offsets move on with the bytes, so the read/write loop can take over
// where the kernel's copy stopped, and a count past the end copies the rest.
TEST_F(RangeIoTest, CopiesFromTheOffsetsAndMovesThemOn)
{
    const os::RangeCopy first = os::copy_range(source.fd.get(), temp.fd.get(), 100000);
    EXPECT_EQ(first.error, 0);
    EXPECT_EQ(first.count, 100000u);
    // Reads and writes through the same descriptors without seeking. If the first copy had left
    // either offset behind, the final comparison would find repeated or misplaced bytes.
    std::vector<char> middle(50000);
    ASSERT_EQ(os::read_full(source.fd.get(), middle.data(), middle.size()).count, middle.size());
    ASSERT_EQ(os::write_full(temp.fd.get(), middle.data(), middle.size()), 0);
    const os::RangeCopy rest = os::copy_range(source.fd.get(), temp.fd.get(), 1000000);
    EXPECT_EQ(rest.error, 0);
    EXPECT_FALSE(rest.refused);
    EXPECT_EQ(rest.count, 150000u);
    // At the end of the source a copy gives a count of 0, which is how a caller's loop learns that
    // it is done.
    EXPECT_EQ(os::copy_range(source.fd.get(), temp.fd.get(), 10).count, 0u); // at the end
    EXPECT_TRUE(copied() == bytes);
}

// An injected error and whether copy_range must mark it as a refusal. The error number itself is
// reported in both cases.
struct RefusalCase {
    int error;
    bool refused;
};
std::ostream& operator<<(std::ostream& os, const RefusalCase& c) { return os << std::strerror(c.error); }

class RangeRefusalTest : public RangeIoTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refusal sends the caller to read and write; any other error is the
// copy's failure. Either way the bytes that went before are counted.
TEST_P(RangeRefusalTest, TellsARefusalFromAFailure)
{
    os::set_io_fault(os::FaultCall::copy_range, 1, GetParam().error);
    // Fails before any byte has moved, so the count is 0 and both offsets stay at the start. The
    // second half of the test depends on that to copy the whole file.
    const os::RangeCopy refused = os::copy_range(source.fd.get(), temp.fd.get(), 1000);
    EXPECT_EQ(refused.error, GetParam().error);
    EXPECT_EQ(refused.refused, GetParam().refused);
    EXPECT_EQ(refused.count, 0u);

    // The whole file in the first call; the second, which would find the end, fails.
    os::set_io_fault(os::FaultCall::copy_range, 2, GetParam().error);
    const os::RangeCopy later = os::copy_range(source.fd.get(), temp.fd.get(), 1000000);
    EXPECT_EQ(later.error, GetParam().error);
    // The error comes together with a count of 300000. A caller that dropped the count on an error
    // would copy the same bytes again.
    EXPECT_EQ(later.count, bytes.size());
    EXPECT_TRUE(copied() == bytes);
}

// EBADF is listed as a refusal because copy_file_range gives it for a destination opened with
// O_APPEND, a file that plain writes can still serve. EIO, ENOSPC and EDQUOT would meet a plain
// write as well, so they are failures.
INSTANTIATE_TEST_SUITE_P(Errors, RangeRefusalTest,
                         ::testing::Values(RefusalCase{EXDEV, true}, RefusalCase{EINVAL, true},
                                           RefusalCase{ENOSYS, true}, RefusalCase{EOPNOTSUPP, true},
                                           RefusalCase{EBADF, true}, RefusalCase{EIO, false},
                                           RefusalCase{ENOSPC, false}, RefusalCase{EDQUOT, false}));

// What the kernel itself refuses: a destination opened for appending.
TEST_F(RangeIoTest, KernelRefusesAnAppendingDestination)
{
    // A second descriptor on the temporary file, since the one from the fixture is not in append
    // mode.
    const int appending = open((dir / temp.name).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appending, 0);
    const os::RangeCopy r = os::copy_range(source.fd.get(), appending, 1000);
    EXPECT_TRUE(r.refused) << std::strerror(r.error);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(os::close_file(appending), 0);
    EXPECT_EQ(copied(), "");
}

TEST_F(RangeIoTest, SequentialAdviceTakesAFileNotAPipe)
{
    EXPECT_EQ(os::advise_sequential(source.fd.get()), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // A pipe has no offsets to read ahead from, so the advice fails with ESPIPE, and the error is
    // returned rather than hidden.
    EXPECT_EQ(os::advise_sequential(ends[0]), ESPIPE);
    close(ends[0]);
    close(ends[1]);
}

// The error injected into the range flush and what flush_range must return: 0 where the fallback
// takes over, the same error where the flush itself failed.
struct FlushCase {
    int error; // of sync_file_range
    int reported;
};
std::ostream& operator<<(std::ostream& os, const FlushCase& c) { return os << std::strerror(c.error); }

class FlushTest : public RangeIoTest, public ::testing::WithParamInterface<FlushCase> {};

// Where the range cannot be flushed, fdatasync does it; a failure of the
// flush itself is reported.
TEST_P(FlushTest, FallsBackToFdatasyncOnlyWhereTheRangeCannotBeFlushed)
{
    ASSERT_EQ(os::write_full(temp.fd.get(), bytes.data(), bytes.size()), 0);
    os::set_io_fault(os::FaultCall::flush, 1, GetParam().error);
    EXPECT_EQ(os::flush_range(temp.fd.get(), 0, bytes.size()), GetParam().reported);
    // The fault fires once, so this call reaches the kernel and shows that an earlier error does
    // not stick to the descriptor.
    EXPECT_EQ(os::flush_range(temp.fd.get(), 0, bytes.size()), 0);
}

// The first four mean that the range call cannot serve this file or kernel, so the fallback's
// success counts. EIO and ENOSPC concern the data itself; a fallback that then returned 0 would
// hide the loss.
INSTANTIATE_TEST_SUITE_P(Errors, FlushTest,
                         ::testing::Values(FlushCase{ENOSYS, 0}, FlushCase{EINVAL, 0}, FlushCase{EOPNOTSUPP, 0},
                                           FlushCase{ESPIPE, 0}, FlushCase{EIO, EIO},
                                           FlushCase{ENOSPC, ENOSPC}));

TEST_F(RangeIoTest, FlushOfNothingOrOfWhatNoFileHoldsIsNoCall)
{
    EXPECT_EQ(os::flush_range(temp.fd.get(), 0, 0), 0);
    // The end of this range wraps around 64 bits: UINT64_MAX - 10 + 100 comes out as 89. It has to
    // be caught before any call, as the wrapped end would look like a small, valid one.
    EXPECT_EQ(os::flush_range(temp.fd.get(), UINT64_MAX - 10, 100), EOVERFLOW);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The range flush answers ESPIPE for a pipe, which leads to fdatasync, and that answers
    // EINVAL. The error returned is therefore the fallback's.
    EXPECT_EQ(os::flush_range(ends[1], 0, 10), EINVAL); // neither call takes a pipe
    close(ends[0]);
    close(ends[1]);
}
