// The copies of one call: an I/O fault at each step, a temporary file that
// cannot be removed, the directory synced once at the end, copies waiting
// for their names, the retried opens, and a signal in the middle of a copy.
#include "transfer/copy_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "media/directory_medium.h"
#include "media/drive_settings.h"
#include "os/cleanup.h"
#include "os/file_io.h"
#include "os/file_search.h"
#include "os/io_faults.h"
#include "tests/support/temp_dir.h"
#include "tests/transfer/copy_fixture.h"

namespace {

namespace fs = testing_support::fs;
using transfer::CopyResult;
using transfer::Fault;
using transfer::Outcome;
using testing_support::read_file;
using testing_support::write_file;
using testing_support::CopyTest;
struct IoFaultCase {
    os::FaultCall call;
    int nth;
    int error;
    bool about_source;
    bool is_hashed;   // through the buffer, else in place by the kernel
    bool is_watching; // progress wanted: the bytes are flushed
};
std::ostream& operator<<(std::ostream& os, const IoFaultCase& c)
{
    static const char* const kCalls[] = {"write",  "fsync",  "close",      "directory fsync",
                                         "rename", "unlink", "copy_range", "flush"};
    return os << kCalls[static_cast<int>(c.call)] << " #" << c.nth << " fails with " << std::strerror(c.error)
              << (c.is_hashed ? ", hashed" : ", in place") << (c.is_watching ? ", watched" : "");
}

class IoFaultTest : public CopyTest, public ::testing::WithParamInterface<IoFaultCase> {};

TEST_P(IoFaultTest, FailedCallLeavesTheOldFileAndNoTemporaryFile)
{
    write_file(dst_dir + "/a", "old");
    is_hashed = GetParam().is_hashed;
    hooks.is_watching = GetParam().is_watching;
    os::set_io_fault(GetParam().call, GetParam().nth, GetParam().error);
    const CopyResult r = copy_new("a", testing_support::pattern_bytes(30000));
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.fault, Fault::system);
    EXPECT_EQ(r.error, GetParam().error);
    EXPECT_EQ(r.about_source, GetParam().about_source);
    EXPECT_EQ(read_file(dst_dir + "/a"), "old");
    expect_only({"a"});
    EXPECT_EQ(log->written_count, 0);
    EXPECT_FALSE(log->member_copied[0]);
}

// 30000 bytes in chunks of 10240: three writes or kernel copies; the source
// closes first.
INSTANTIATE_TEST_SUITE_P(Calls, IoFaultTest,
                         ::testing::Values(IoFaultCase{os::FaultCall::write, 1, ENOSPC, false, true, false},
                                           IoFaultCase{os::FaultCall::write, 3, EIO, false, true, false},
                                           IoFaultCase{os::FaultCall::copy_range, 1, ENOSPC, false, false, false},
                                           IoFaultCase{os::FaultCall::copy_range, 3, EIO, false, false, false},
                                           IoFaultCase{os::FaultCall::flush, 1, EIO, false, false, true},
                                           IoFaultCase{os::FaultCall::fsync, 1, EIO, false, false, false},
                                           IoFaultCase{os::FaultCall::close, 1, EIO, true, false, false},
                                           IoFaultCase{os::FaultCall::close, 2, EDQUOT, false, false, false},
                                           IoFaultCase{os::FaultCall::rename, 1, EACCES, false, false, false}));

struct LeftCase {
    os::FaultCall call; // fails first, with `error`
    int error;
    int unlink_error; // then the removal of the temporary file, 0 for none
};
std::ostream& operator<<(std::ostream& os, const LeftCase& c)
{
    return os << (c.call == os::FaultCall::rename ? "rename" : "write") << ", then unlink "
              << (c.unlink_error == 0 ? "succeeds" : std::strerror(c.unlink_error));
}

class LeftTest : public CopyTest, public ::testing::WithParamInterface<LeftCase> {};

// A temporary copy that can be neither renamed nor removed is named to the
// hooks and stays; the member is not copied.
TEST_P(LeftTest, TemporaryFileThatCannotBeRemovedIsToldAndStays)
{
    const LeftCase& c = GetParam();
    is_hashed = c.call == os::FaultCall::write; // through the buffer
    write_file(dst_dir + "/a", "old");
    os::set_io_fault(c.call, 1, c.error);
    os::set_io_fault(os::FaultCall::unlink, c.unlink_error == 0 ? 0 : 1, c.unlink_error);
    const CopyResult r = copy_new("a", "complete bytes");
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.error, c.error);
    EXPECT_FALSE(log->member_copied[0]);
    EXPECT_EQ(read_file(dst_dir + "/a"), "old");
    if (c.unlink_error == 0) {
        EXPECT_TRUE(hooks.left.empty());
        expect_only({"a"});
        return;
    }
    ASSERT_EQ(hooks.left.size(), 1u);
    EXPECT_EQ(std::get<0>(hooks.left[0]), dst_dir);
    EXPECT_EQ(std::get<2>(hooks.left[0]), c.unlink_error);
    const std::string temp = std::get<1>(hooks.left[0]);
    EXPECT_TRUE(os::is_temp_name(temp.c_str())) << temp;
    expect_only({temp, "a"});
    EXPECT_EQ(read_file(dst_dir + "/" + temp), c.call == os::FaultCall::rename ? "complete bytes" : "");
}

INSTANTIATE_TEST_SUITE_P(Faults, LeftTest,
                         ::testing::Values(LeftCase{os::FaultCall::rename, EACCES, 0},
                                           LeftCase{os::FaultCall::rename, EACCES, EACCES},
                                           LeftCase{os::FaultCall::rename, EXDEV, EROFS},
                                           LeftCase{os::FaultCall::write, ENOSPC, EIO}));

struct DirSyncCase {
    int error;
    bool is_done;
};
std::ostream& operator<<(std::ostream& os, const DirSyncCase& c)
{
    return os << "directory fsync fails with " << std::strerror(c.error);
}

class DirSyncTest : public CopyTest, public ::testing::WithParamInterface<DirSyncCase> {};

// The names are on the disk only once the directory is synced, once for the
// call: until then no copy of the call counts, so that a Move keeps every
// source. The renamed copies stay.
TEST_P(DirSyncTest, FailedDirectorySyncTakesBackEveryCopyOfTheCall)
{
    write_file(dst_dir + "/a", "old");
    write_file(src_dir + "/a", "new bytes");
    ASSERT_EQ(copy(src_dir + "/a", dst_dir + "/a", 9, 0).outcome, Outcome::copied);
    ASSERT_EQ(copy(src_dir + "/a", dst_dir + "/a", 9, 1).outcome, Outcome::counted);
    ASSERT_EQ(copy_new("b", "bbb", 2).outcome, Outcome::copied);
    os::set_io_fault(os::FaultCall::dir_fsync, 1, GetParam().error);
    const int error = end_call();
    const bool is_done = GetParam().is_done;
    EXPECT_EQ(error, is_done ? 0 : GetParam().error);
    EXPECT_EQ(failed_dir, is_done ? "" : dst_dir);
    EXPECT_EQ(read_file(dst_dir + "/a"), "new bytes");
    EXPECT_EQ(read_file(dst_dir + "/b"), "bbb");
    expect_only({"a", "b"});
    EXPECT_EQ(log->written_count, is_done ? 2 : 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(log->member_copied[k], is_done) << k;
    }
    begin_call();
}

// A file system that cannot sync a directory counts as synced.
INSTANTIATE_TEST_SUITE_P(Errors, DirSyncTest,
                         ::testing::Values(DirSyncCase{EIO, false}, DirSyncCase{ENOSPC, false},
                                           DirSyncCase{EINVAL, true}, DirSyncCase{ENOTSUP, true}));

// The copies of a call share one sync of their directory, at its end; none
// comes before it.
TEST_F(CopyTest, DirectoryIsSyncedOnceAtTheEndOfTheCall)
{
    os::set_io_fault(os::FaultCall::dir_fsync, 1, EIO);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(copy_new("f" + std::to_string(k), "bytes", k).outcome, Outcome::copied) << k;
    }
    EXPECT_EQ(end_call(), EIO) << "the first sync is the call's";
    begin_call();
    os::set_io_fault(os::FaultCall::dir_fsync, 2, EIO);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(copy_new("g" + std::to_string(k), "bytes", k).outcome, Outcome::copied) << k;
    }
    EXPECT_EQ(end_call(), 0) << "one sync for three copies";
    EXPECT_EQ(log->written_count, 3);
    begin_call();
}

// A directory made again in the place of the one that holds a copy: the
// held one is synced before the next copy's directory is taken.
TEST_F(CopyTest, DirectoryReplacedInTheCallIsSyncedToo)
{
    ASSERT_EQ(copy_new("a", "aaa", 0).outcome, Outcome::copied);
    fs::rename(dst_dir, root.path("old-dst"));
    fs::create_directory(dst_dir);
    os::set_io_fault(os::FaultCall::dir_fsync, 1, EIO);
    ASSERT_EQ(copy_new("b", "bbb", 1).outcome, Outcome::copied);
    EXPECT_EQ(end_call(), EIO);
    EXPECT_FALSE(log->member_copied[0]);
    EXPECT_FALSE(log->member_copied[1]);
    begin_call();
}

// The copies of a call wait, complete in their temporary files, and take
// their names together when the call settles them.
TEST_F(CopyTest, WaitingCopiesTakeTheirNamesWhenSettled)
{
    for (int k = 0; k < 3; ++k) {
        const std::string name = "f" + std::to_string(k);
        write_file(src_dir + "/" + name, name + " bytes");
        ASSERT_EQ(copy_waiting(src_dir + "/" + name, dst_dir + "/" + name, 8, k).outcome, Outcome::copied);
    }
    const std::vector<std::string> waiting = testing_support::names_in(dst_dir);
    ASSERT_EQ(waiting.size(), 3u);
    for (const std::string& name : waiting) {
        EXPECT_TRUE(os::is_temp_name(name.c_str())) << name;
    }
    EXPECT_FALSE(log->member_copied[0]);
    EXPECT_EQ(log->written_count, 0);
    settle();
    expect_only({"f0", "f1", "f2"});
    EXPECT_EQ(read_file(dst_dir + "/f2"), "f2 bytes");
    EXPECT_EQ(log->written_count, 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(log->member_copied[k]) << k;
        EXPECT_EQ(log->member_copy[k], k);
    }
}

TEST_F(CopyTest, FullWindowSettlesByItself)
{
    write_file(src_dir + "/f", "f");
    for (int k = 0; k <= media::kCallWindow; ++k) {
        ASSERT_EQ(copy_waiting(src_dir + "/f", dst_dir + "/f" + std::to_string(k), 1, k).outcome,
                  Outcome::copied) << k;
    }
    EXPECT_EQ(log->written_count, media::kCallWindow);
    EXPECT_TRUE(log->member_copied[media::kCallWindow - 1]);
    EXPECT_FALSE(log->member_copied[media::kCallWindow]);
    EXPECT_EQ(testing_support::names_in(dst_dir).size(), static_cast<std::size_t>(media::kCallWindow) + 1);
}

// A copy to a name that a waiting copy will take: the waiting one is named
// first, so the second is refused as before, or counted for the same source.
TEST_F(CopyTest, NameWaitedForIsSettledBeforeTheNextCopyToIt)
{
    fs::create_directory(root.path("other"));
    write_file(src_dir + "/x", "first");
    write_file(root.path("other/x"), "second");
    ASSERT_EQ(copy_waiting(src_dir + "/x", dst_dir + "/x", 5, 0).outcome, Outcome::copied);
    EXPECT_EQ(copy_waiting(src_dir + "/x", dst_dir + "/x", 5, 1).outcome, Outcome::counted);
    EXPECT_EQ(copy_waiting(root.path("other/x"), dst_dir + "/x", 6, 2).fault, Fault::written_in_call);
    settle();
    EXPECT_EQ(read_file(dst_dir + "/x"), "first");
    expect_only({"x"});
    EXPECT_TRUE(log->member_copied[0]);
    EXPECT_TRUE(log->member_copied[1]);
    EXPECT_FALSE(log->member_copied[2]);
}

// The sync of one waiting copy fails: only that member fails, told to the
// hooks; what stood at its name stays, and the others are named.
TEST_F(CopyTest, SyncFailureOfAWaitingCopyFailsOnlyIt)
{
    write_file(dst_dir + "/f1", "old");
    for (int k = 0; k < 3; ++k) {
        const std::string name = "f" + std::to_string(k);
        write_file(src_dir + "/" + name, "new");
        ASSERT_EQ(copy_waiting(src_dir + "/" + name, dst_dir + "/" + name, 3, k).outcome, Outcome::copied);
    }
    os::set_io_fault(os::FaultCall::fsync, 2, EIO);
    settle();
    ASSERT_EQ(hooks.settled.size(), 1u);
    EXPECT_EQ(hooks.settled[0].first, 1);
    EXPECT_EQ(hooks.settled[0].second.error, EIO);
    EXPECT_FALSE(hooks.settled[0].second.about_source);
    expect_only({"f0", "f1", "f2"});
    EXPECT_EQ(read_file(dst_dir + "/f1"), "old");
    EXPECT_TRUE(log->member_copied[0]);
    EXPECT_FALSE(log->member_copied[1]);
    EXPECT_TRUE(log->member_copied[2]);
    EXPECT_EQ(log->written_count, 2);
}

// Watched, the bytes are flushed and told: rising, the last the whole file.
TEST_F(CopyTest, WatchedCopyTellsTheBytesFlushed)
{
    hooks.is_watching = true;
    const std::string bytes = testing_support::pattern_bytes(5 * 10240);
    ASSERT_EQ(copy_new("a", bytes).outcome, Outcome::copied);
    EXPECT_TRUE(read_file(dst_dir + "/a") == bytes);
    for (std::size_t n = 1; n < hooks.shown.size(); ++n) {
        EXPECT_GT(hooks.shown[n].first, hooks.shown[n - 1].first);
    }
    if (!hooks.shown.empty()) {
        EXPECT_EQ(hooks.shown.back(), std::make_pair(std::uint64_t{bytes.size()}, std::uint64_t{bytes.size()}));
    }
}

TEST_F(CopyTest, InputOpenRetriedUntilTheSourceIsThere)
{
    hooks.on_input = [&] {
        write_file(src_dir + "/a", "late");
        return true;
    };
    ASSERT_EQ(copy(src_dir + "/a", dst_dir + "/a", 4).outcome, Outcome::copied);
    ASSERT_EQ(hooks.input_retries.size(), 1u);
    EXPECT_EQ(hooks.input_retries[0].first, src_dir + "/a");
    EXPECT_EQ(hooks.input_retries[0].second, ENOENT);
    EXPECT_EQ(read_file(dst_dir + "/a"), "late");
}

TEST_F(CopyTest, InputOpenDeclinedFails)
{
    const CopyResult r = copy(src_dir + "/a", dst_dir + "/a", 4);
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_TRUE(r.about_source);
    EXPECT_EQ(hooks.input_retries.size(), 1u);
    EXPECT_TRUE(hooks.copied.empty());
}

TEST_F(CopyTest, OutputOpenRetriedUntilTheDirectoryIsThere)
{
    write_file(src_dir + "/a", "bytes");
    const std::string dest = root.path("later/a");
    hooks.on_output = [&] {
        if (hooks.output_retries.size() < 2) {
            return true;
        }
        fs::create_directory(root.path("later"));
        return true;
    };
    ASSERT_EQ(copy(src_dir + "/a", dest, 5).outcome, Outcome::copied);
    ASSERT_EQ(hooks.output_retries.size(), 2u);
    EXPECT_EQ(hooks.output_retries[0].first, dest);
    EXPECT_EQ(hooks.output_retries[0].second, ENOENT);
    EXPECT_EQ(read_file(dest), "bytes");
}

TEST_F(CopyTest, SignalDuringTheCopyRemovesTheTemporaryFile)
{
    write_file(dst_dir + "/a", "old");
    hooks.on_copying = [] { os::remove_temp_file(); };
    const CopyResult r = copy_new("a", "new bytes");
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(read_file(dst_dir + "/a"), "old");
    expect_only({"a"});
}

// A destination directory whose path leaves room for a one-byte name only:
// the temporary file's longer name must not need a longer path.
class DeepDestinationTest : public CopyTest {
protected:
    void SetUp() override
    {
        CopyTest::SetUp();
        deep = testing_support::make_deep_directory(dst_dir, os::kPathMax - 2);
        ASSERT_EQ(deep.size(), os::kPathMax - 2);
    }
    std::string deep;
};

TEST_F(DeepDestinationTest, OneByteNameIsCopiedWithoutARetry)
{
    write_file(src_dir + "/x", "bytes");
    const std::string dest = deep + "/x";
    ASSERT_EQ(dest.size(), os::kPathMax);
    const CopyResult r = copy(src_dir + "/x", dest, 5);
    ASSERT_EQ(r.outcome, Outcome::copied) << transfer::reason_text(r);
    EXPECT_TRUE(hooks.output_retries.empty());
    EXPECT_EQ(read_file(dest), "bytes");
    EXPECT_EQ(testing_support::names_in(deep), std::vector<std::string>{"x"});
    ASSERT_EQ(log->written_count, 1);
    EXPECT_EQ(log->written[0].file.ino, inode(dest));
}

TEST_F(DeepDestinationTest, SignalDuringTheCopyRemovesTheTemporaryFileThere)
{
    write_file(src_dir + "/x", "bytes");
    std::vector<std::string> during;
    hooks.on_copying = [&] {
        during = testing_support::names_in(deep);
        os::remove_temp_file();
    };
    const CopyResult r = copy(src_dir + "/x", deep + "/x", 5);
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0][0], '.');
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_TRUE(testing_support::names_in(deep).empty());
}

} // namespace
