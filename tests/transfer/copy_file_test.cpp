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
#include "os/file_search.h"
#include "os/file_io.h"
#include "tests/support/io_faults.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = testing_support::fs;
using transfer::CopyResult;
using transfer::Fault;
using transfer::Outcome;
using testing_support::read_file;
using testing_support::write_file;

class RecordingHooks : public transfer::CopyHooks {
public:
    bool retry_input(const char* path, int error) override
    {
        input_retries.emplace_back(path, error);
        return on_input && on_input();
    }
    bool retry_output(const char* path, int error) override
    {
        output_retries.emplace_back(path, error);
        return on_output && on_output();
    }
    void copying(const char* source, const char* dest) override
    {
        copied.emplace_back(source, dest);
        if (on_copying) {
            on_copying();
        }
    }
    void temp_left(const char* dir, const char* temp_name, int error) override
    {
        left.emplace_back(dir, temp_name, error);
    }
    void settle_failed(int member, const CopyResult& result) override { settled.emplace_back(member, result); }
    std::vector<std::pair<int, CopyResult>> settled;
    bool wants_progress() override { return is_watching; }
    void progress(std::uint64_t on_medium, std::uint64_t size) override { shown.emplace_back(on_medium, size); }
    bool is_watching = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> shown;
    std::function<bool()> on_input;
    std::function<bool()> on_output;
    std::function<void()> on_copying;
    std::vector<std::pair<std::string, int>> input_retries;
    std::vector<std::pair<std::string, int>> output_retries;
    std::vector<std::pair<std::string, std::string>> copied;
    std::vector<std::tuple<std::string, std::string, int>> left;
};

class CopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(src_dir);
        fs::create_directory(dst_dir);
        begin_call();
    }
    void TearDown() override
    {
        testing_support::disarm_io_faults();
        end_call(); // lets the directory go
    }
    // The drive's directory medium, bound to `dir`: a copy into another
    // directory than the last one moves the medium there, as a drive whose
    // directory was made again.
    media::Medium& medium(const std::string& dir)
    {
        return media::directory_medium(1, *media::drive_setting(1), dir.c_str());
    }
    void begin_call() { ASSERT_FALSE(media::is_failure(call->begin(medium(dst_dir), *log, hooks))); }
    // The call's end: 0, or the errno of its failure, whose place goes to
    // failed_dir.
    int end_call()
    {
        media::CallEnd end{};
        const bool is_ended = call->end(end);
        failed_dir = is_ended ? "" : end.where;
        return is_ended ? 0 : end.why.error;
    }
    // Ends the call and starts the next one.
    int next_call()
    {
        const int error = end_call();
        begin_call();
        return error;
    }
    // The waiting copies synced and named, as the medium settles them.
    void settle() { medium(last_dir).settle_name(last_name.c_str()); }

    // One member copied and settled at once: its final result.
    CopyResult copy(const std::string& source, const std::string& dest, std::uint64_t size, int member = 0,
                    std::int64_t unit_bytes = 512)
    {
        const CopyResult r = copy_waiting(source, dest, size, member, unit_bytes);
        if (r.outcome != Outcome::copied) {
            return r;
        }
        hooks.settled.clear();
        settle();
        for (const auto& [k, result] : hooks.settled) {
            if (k == member) {
                return result;
            }
        }
        return r;
    }
    // As bwrite copies: the copy waits in the call.
    CopyResult copy_waiting(const std::string& source, const std::string& dest, std::uint64_t size, int member = 0,
                            std::int64_t unit_bytes = 512)
    {
        std::vector<char> buffer(transfer::chunk_bytes(unit_bytes));
        const std::size_t slash = dest.rfind('/');
        last_dir = dest.substr(0, slash);
        last_name = dest.substr(slash + 1);
        medium(last_dir);
        const transfer::CopyJob job{source.c_str(), dest.c_str(), last_name.c_str(), size, member,
                                    is_hashed ? &sha : nullptr};
        return call->copy_member(job, {buffer.data(), buffer.size()});
    }
    // Copies a new source of `bytes` to dst/name as member `member`.
    CopyResult copy_new(const std::string& name, const std::string& bytes, int member = 0)
    {
        write_file(src_dir + "/" + name, bytes);
        return copy(src_dir + "/" + name, dst_dir + "/" + name, bytes.size(), member);
    }
    std::uint64_t inode(const std::string& path)
    {
        return os::lstat_path(path.c_str()).stamp.id.ino;
    }
    // The destination directory holds these names and nothing else: no
    // temporary file is left behind.
    void expect_only(const std::vector<std::string>& names)
    {
        EXPECT_EQ(testing_support::names_in(dst_dir), names);
    }

    testing_support::TempDir root;
    std::string src_dir = root.path("src");
    std::string dst_dir = root.path("dst");
    std::unique_ptr<model::CopyLog> log = std::make_unique<model::CopyLog>();
    std::unique_ptr<transfer::WriteCall> call = std::make_unique<transfer::WriteCall>();
    std::string last_dir = dst_dir;
    std::string last_name;
    std::string failed_dir;
    RecordingHooks hooks;
    os::Sha256 sha;
    bool is_hashed = false; // as with the catalogue on: through the buffer, hashed
};

// The reference digest: the whole string in one piece.
std::string sha256_of(const std::string& bytes)
{
    os::Sha256 one;
    char hex[os::kSha256HexBytes];
    EXPECT_TRUE(one.begin() && one.update(bytes.data(), bytes.size()) && one.finish_hex(hex));
    return hex;
}

struct SizeCase {
    std::int64_t unit_bytes;
    std::uint64_t size;
};
std::ostream& operator<<(std::ostream& os, const SizeCase& c)
{
    return os << c.size << " bytes, units of " << c.unit_bytes;
}

// Each size in place by the kernel and through the buffer, hashed.
class CopySizeTest : public CopyTest, public ::testing::WithParamInterface<std::tuple<SizeCase, bool>> {};

TEST_P(CopySizeTest, CopyIsByteIdenticalUnderItsNameAndLogged)
{
    const SizeCase& c = std::get<0>(GetParam());
    is_hashed = std::get<1>(GetParam());
    const std::string bytes = testing_support::pattern_bytes(c.size);
    write_file(src_dir + "/a.bin", bytes);
    const CopyResult r = copy(src_dir + "/a.bin", dst_dir + "/a.bin", bytes.size(), 0, c.unit_bytes);
    ASSERT_EQ(r.outcome, Outcome::copied) << transfer::reason_text(r);
    EXPECT_TRUE(read_file(dst_dir + "/a.bin") == bytes);
    expect_only({"a.bin"});
    ASSERT_EQ(log->written_count, 1);
    EXPECT_EQ(log->written[0].file.ino, inode(dst_dir + "/a.bin"));
    EXPECT_TRUE(log->member_copied[0]);
    EXPECT_EQ(log->member_copy[0], 0);
    ASSERT_EQ(hooks.copied.size(), 1u);
    EXPECT_EQ(hooks.copied[0].first, src_dir + "/a.bin");
    EXPECT_EQ(hooks.copied[0].second, dst_dir + "/a.bin");
    EXPECT_EQ(log->member_digest[0], is_hashed ? sha256_of(bytes) : "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, CopySizeTest,
                         ::testing::Combine(::testing::Values(SizeCase{512, 0}, SizeCase{512, 1},
                                                              SizeCase{512, 10240}, SizeCase{512, 10241},
                                                              SizeCase{1024, 3 * 20480 + 999}, SizeCase{4096, 81920},
                                                              SizeCase{4096, 81921}, SizeCase{32768, 20 * 32768 + 1}),
                                            ::testing::Bool()));

// Writes a copy makes: whole chunks and one for the remainder, no more.
struct ChunkCase {
    std::uint64_t size;
    int writes;
};
std::ostream& operator<<(std::ostream& os, const ChunkCase& c)
{
    return os << c.size << " bytes in " << c.writes << " writes";
}

// Through the buffer (hashed) the steps are writes; in place they are the
// kernel's copies, in the same chunks.
class ChunkTest : public CopyTest, public ::testing::WithParamInterface<std::tuple<ChunkCase, bool>> {};

TEST_P(ChunkTest, WholeChunksThenTheRemainder)
{
    const ChunkCase& c = std::get<0>(GetParam());
    is_hashed = std::get<1>(GetParam());
    const os::FaultCall step = is_hashed ? os::FaultCall::write : os::FaultCall::copy_range;
    const std::string bytes = testing_support::pattern_bytes(c.size);
    write_file(src_dir + "/a", bytes);
    const int writes = c.writes;

    os::set_io_fault(step, writes + 1, EIO);
    EXPECT_EQ(copy(src_dir + "/a", dst_dir + "/a", bytes.size(), 0, 4096).outcome, Outcome::copied);
    os::set_io_fault(step, 0, 0);
    if (writes > 0) {
        fs::remove(dst_dir + "/a");
        next_call();
        os::set_io_fault(step, writes, EIO);
        EXPECT_EQ(copy(src_dir + "/a", dst_dir + "/a", bytes.size(), 0, 4096).outcome, Outcome::failed);
    }
}

// Units of 4096 bytes: a chunk of 81920.
INSTANTIATE_TEST_SUITE_P(Sizes, ChunkTest,
                         ::testing::Combine(::testing::Values(ChunkCase{0, 0}, ChunkCase{1, 1}, ChunkCase{81920, 1},
                                                              ChunkCase{81921, 2}, ChunkCase{163840, 2}),
                                            ::testing::Bool()));

// The kernel refusing these files, at once or after the first chunk: the
// rest goes through the buffer, and the copy is the same.
class RefusedTest : public CopyTest, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(RefusedTest, RestGoesThroughTheBuffer)
{
    const int nth = std::get<0>(GetParam());
    os::set_io_fault(os::FaultCall::copy_range, nth, std::get<1>(GetParam()));
    const std::string bytes = testing_support::pattern_bytes(3 * 10240 + 7);
    ASSERT_EQ(copy_new("a", bytes).outcome, Outcome::copied);
    EXPECT_TRUE(read_file(dst_dir + "/a") == bytes);
    expect_only({"a"});
}

INSTANTIATE_TEST_SUITE_P(Errors, RefusedTest,
                         ::testing::Combine(::testing::Values(1, 2), ::testing::Values(EXDEV, EINVAL, ENOSYS, EOPNOTSUPP)));

TEST_F(CopyTest, ExistingDestinationIsReplaced)
{
    write_file(dst_dir + "/a.txt", "an older and longer file of that name");
    ASSERT_EQ(copy_new("a.txt", "new").outcome, Outcome::copied);
    EXPECT_EQ(read_file(dst_dir + "/a.txt"), "new");
    expect_only({"a.txt"});
}

TEST_F(CopyTest, SymbolicLinkAtTheNameIsReplacedAndItsTargetUntouched)
{
    write_file(root.path("target"), "target bytes");
    fs::create_symlink(root.path("target"), dst_dir + "/a.txt");
    ASSERT_EQ(copy_new("a.txt", "new").outcome, Outcome::copied);
    EXPECT_FALSE(fs::is_symlink(dst_dir + "/a.txt"));
    EXPECT_EQ(read_file(dst_dir + "/a.txt"), "new");
    EXPECT_EQ(read_file(root.path("target")), "target bytes");
}

TEST_F(CopyTest, SymbolicLinkToTheSourceIsReplacedAndTheSourceKept)
{
    write_file(src_dir + "/a.txt", "source");
    fs::create_symlink(src_dir + "/a.txt", dst_dir + "/a.txt");
    ASSERT_EQ(copy(src_dir + "/a.txt", dst_dir + "/a.txt", 6).outcome, Outcome::copied);
    EXPECT_FALSE(fs::is_symlink(dst_dir + "/a.txt"));
    EXPECT_EQ(read_file(dst_dir + "/a.txt"), "source");
    EXPECT_EQ(read_file(src_dir + "/a.txt"), "source");
}

struct ChangeCase {
    std::uint64_t actual;
    std::uint64_t recorded;
    Fault fault;
};
std::ostream& operator<<(std::ostream& os, const ChangeCase& c)
{
    return os << c.actual << " bytes, " << c.recorded << " recorded";
}

class SourceChangedTest : public CopyTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SourceChangedTest, FailsAndLeavesTheOldFile)
{
    write_file(src_dir + "/a", testing_support::pattern_bytes(GetParam().actual));
    write_file(dst_dir + "/a", "old");
    const CopyResult r = copy(src_dir + "/a", dst_dir + "/a", GetParam().recorded);
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.fault, GetParam().fault);
    EXPECT_TRUE(r.about_source);
    EXPECT_EQ(read_file(dst_dir + "/a"), "old");
    expect_only({"a"});
    EXPECT_EQ(log->written_count, 0);
    EXPECT_FALSE(log->member_copied[0]);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SourceChangedTest,
                         ::testing::Values(ChangeCase{100, 200, Fault::shorter}, ChangeCase{0, 1, Fault::shorter},
                                           ChangeCase{10239, 10240, Fault::shorter},
                                           ChangeCase{200, 100, Fault::longer}, ChangeCase{1, 0, Fault::longer},
                                           ChangeCase{10241, 10240, Fault::longer}));

TEST_F(CopyTest, SourceRewrittenDuringTheCopyFails)
{
    write_file(src_dir + "/a", "0123456789");
    write_file(dst_dir + "/a", "old");
    hooks.on_copying = [&] {
        write_file(src_dir + "/a", "abcdefghij");
        fs::last_write_time(src_dir + "/a", fs::last_write_time(src_dir + "/a") + std::chrono::seconds(5));
    };
    const CopyResult r = copy(src_dir + "/a", dst_dir + "/a", 10);
    EXPECT_EQ(r.fault, Fault::changed);
    EXPECT_EQ(read_file(dst_dir + "/a"), "old");
    expect_only({"a"});
}

TEST_F(CopyTest, ReasonsNameTheFault)
{
    EXPECT_STREQ(transfer::reason_text({Outcome::failed, Fault::shorter, 0, true, media::no_failure()}),
                 "source is shorter than when it was selected");
    EXPECT_STREQ(transfer::reason_text({Outcome::failed, Fault::system, ENOSPC, false, media::no_failure()}),
                 std::strerror(ENOSPC));
    EXPECT_STREQ(transfer::reason_text({Outcome::failed, Fault::medium, 0, false,
                                        media::failure_saying("no space left in the image")}),
                 "no space left in the image");
}

// How the destination name comes to be the source itself.
enum class SameFile { same_path, hard_link, linked_directory };

class SourceIsDestinationTest : public CopyTest, public ::testing::WithParamInterface<SameFile> {};

TEST_P(SourceIsDestinationTest, RefusedBeforeAnythingIsOpenedForWriting)
{
    const std::string source = src_dir + "/a.txt";
    write_file(source, "precious");
    std::string dest = source;
    if (GetParam() == SameFile::hard_link) {
        fs::create_hard_link(source, dst_dir + "/a.txt");
        dest = dst_dir + "/a.txt";
    } else if (GetParam() == SameFile::linked_directory) {
        fs::create_directory_symlink(src_dir, root.path("alias"));
        dest = root.path("alias/a.txt");
    }
    const CopyResult r = copy(source, dest, 8);
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.fault, Fault::is_source);
    EXPECT_FALSE(r.about_source);
    EXPECT_TRUE(hooks.copied.empty());
    EXPECT_EQ(read_file(source), "precious");
    EXPECT_EQ(testing_support::names_in(src_dir), std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(log->member_copied[0]);
}

INSTANTIATE_TEST_SUITE_P(Ways, SourceIsDestinationTest,
                         ::testing::Values(SameFile::same_path, SameFile::hard_link, SameFile::linked_directory));

TEST_F(CopyTest, DirectoryAtTheNameIsRefused)
{
    fs::create_directory(dst_dir + "/a.txt");
    write_file(dst_dir + "/a.txt/inside", "kept");
    const CopyResult r = copy_new("a.txt", "new");
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.fault, Fault::system);
    EXPECT_EQ(r.error, EISDIR);
    EXPECT_FALSE(r.about_source);
    EXPECT_EQ(read_file(dst_dir + "/a.txt/inside"), "kept");
    expect_only({"a.txt"});
}

TEST_F(CopyTest, SourceThatIsNotARegularFileFails)
{
    fs::create_directory(src_dir + "/d");
    const CopyResult r = copy(src_dir + "/d", dst_dir + "/d", 0);
    EXPECT_EQ(r.fault, Fault::not_regular);
    expect_only({});
}

TEST_F(CopyTest, SecondFileOfANameInOneWriteIsRefused)
{
    fs::create_directory(root.path("other"));
    write_file(src_dir + "/x", "first");
    write_file(root.path("other/x"), "second");
    ASSERT_EQ(copy(src_dir + "/x", dst_dir + "/x", 5, 0).outcome, Outcome::copied);
    const CopyResult r = copy(root.path("other/x"), dst_dir + "/x", 6, 1);
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.fault, Fault::written_in_call);
    EXPECT_EQ(read_file(dst_dir + "/x"), "first");
    EXPECT_TRUE(log->member_copied[0]);
    EXPECT_FALSE(log->member_copied[1]);
    EXPECT_EQ(log->written_count, 1);
}

TEST_F(CopyTest, FileSelectedTwiceCountsAsCopiedOnce)
{
    write_file(src_dir + "/x", "bytes");
    fs::create_directory_symlink(src_dir, root.path("alias"));
    ASSERT_EQ(copy(src_dir + "/x", dst_dir + "/x", 5, 0).outcome, Outcome::copied);
    EXPECT_EQ(copy(src_dir + "/x", dst_dir + "/x", 5, 1).outcome, Outcome::counted);
    EXPECT_EQ(copy(root.path("alias/x"), dst_dir + "/x", 5, 2).outcome, Outcome::counted);
    EXPECT_TRUE(log->member_copied[1]);
    EXPECT_TRUE(log->member_copied[2]);
    EXPECT_EQ(log->member_copy[2], 0);
    EXPECT_EQ(log->written_count, 1);
    EXPECT_EQ(hooks.copied.size(), 1u);
    EXPECT_EQ(read_file(dst_dir + "/x"), "bytes");
}

TEST_F(CopyTest, CopyOfAnEarlierWriteIsNotOverwrittenWhileItStands)
{
    fs::create_directory(root.path("other"));
    write_file(src_dir + "/x", "diskette one");
    write_file(root.path("other/x"), "diskette two");
    ASSERT_EQ(copy(src_dir + "/x", dst_dir + "/x", 12).outcome, Outcome::copied);

    next_call();
    const CopyResult r = copy(root.path("other/x"), dst_dir + "/x", 12);
    EXPECT_EQ(r.fault, Fault::written_earlier);
    EXPECT_EQ(read_file(dst_dir + "/x"), "diskette one");

    fs::remove(dst_dir + "/x"); // a fresh diskette: the earlier copy is gone
    EXPECT_EQ(copy(root.path("other/x"), dst_dir + "/x", 12).outcome, Outcome::copied);
    EXPECT_EQ(read_file(dst_dir + "/x"), "diskette two");
    EXPECT_EQ(log->written_count, 2);
}

TEST_F(CopyTest, FullLogRefusesTheCopy)
{
    log->written_count = model::kMaxCopies;
    begin_call();
    write_file(dst_dir + "/a", "old");
    EXPECT_EQ(copy_new("a", "new").fault, Fault::log_full);
    EXPECT_EQ(read_file(dst_dir + "/a"), "old");
    expect_only({"a"});
}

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

// The copy keeps the source's modification time, as cp -p and tar do, but
// is a new file: its mode is not carried over.
TEST_F(CopyTest, CopyIsANewFileWithTheSourcesTimeButNotItsMode)
{
    write_file(src_dir + "/a", "bytes");
    fs::permissions(src_dir + "/a", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const auto old_time = fs::last_write_time(src_dir + "/a") - std::chrono::hours(24 * 365 * 10);
    fs::last_write_time(src_dir + "/a", old_time);
    ASSERT_EQ(copy(src_dir + "/a", dst_dir + "/a", 5).outcome, Outcome::copied);

    write_file(root.path("plain"), ""); // 0666 less the umask
    EXPECT_EQ(fs::status(dst_dir + "/a").permissions(), fs::status(root.path("plain")).permissions());
    EXPECT_EQ(fs::last_write_time(dst_dir + "/a"), old_time);
}

// A file only its owner may read does not become readable by others.
TEST_F(CopyTest, CopyOfAPrivateFileStaysPrivate)
{
    write_file(src_dir + "/secret", "bytes");
    fs::permissions(src_dir + "/secret", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(copy(src_dir + "/secret", dst_dir + "/secret", 5).outcome, Outcome::copied);
    const fs::perms others = fs::perms::group_all | fs::perms::others_all;
    EXPECT_EQ(fs::status(dst_dir + "/secret").permissions() & others, fs::perms::none);
    EXPECT_NE(fs::status(dst_dir + "/secret").permissions() & fs::perms::owner_read, fs::perms::none);
}

TEST(ChunkBytes, TwentyUnitsAboveTheSixteenBitRange)
{
    EXPECT_EQ(transfer::chunk_bytes(512), 10240u);
    EXPECT_EQ(transfer::chunk_bytes(1024), 20480u);
    EXPECT_EQ(transfer::chunk_bytes(4096), 81920u);
    EXPECT_EQ(transfer::chunk_bytes(32767), 655340u);
    EXPECT_EQ(transfer::chunk_bytes(0), 0u);
    EXPECT_EQ(transfer::chunk_bytes(-512), 0u);
    EXPECT_EQ(transfer::chunk_bytes(INT64_MAX), 0u);
}

} // namespace
