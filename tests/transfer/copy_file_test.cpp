/*
 * Runs single-file copies through the CopyTest fixture and checks the bytes at the destination,
 * the log, the hooks' records and the names left in the directory. The fixture's copy() hands one
 * member to the current write call and, if that reports it copied, settles it at once and looks
 * for a later result from the hooks, so a test sees the final outcome. Members of one call share
 * its log; next_call() ends the call and begins another on the same log. Faults armed here make a
 * chosen system call fail, and TearDown disarms them.
 */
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
using testing_support::sha256_hex;

// The unit fixes the chunk at twenty units, so sizes are chosen around it: with 512-byte units a
// chunk is 10240 bytes, and 10240 and 10241 fall on either side of the boundary.
struct SizeCase {
    std::int64_t unit_bytes;
    std::uint64_t size;
};
// GoogleTest prints a parameter through this operator; without it a failing case would show up as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const SizeCase& c)
{
    return os << c.size << " bytes, units of " << c.unit_bytes;
}

// Each size in place by the kernel and through the buffer, hashed.
class CopySizeTest : public CopyTest, public ::testing::WithParamInterface<std::tuple<SizeCase, bool>> {};

// Follows one copy from the file to its log entry: the same bytes, no other name in the directory,
// and a single entry to which member 0 points.
TEST_P(CopySizeTest, CopyIsByteIdenticalUnderItsNameAndLogged)
{
    const SizeCase& c = std::get<0>(GetParam());
    // Must be set before copy(), which passes a hash state in the job only when this is true; that
    // is what sends the bytes through the buffer.
    is_hashed = std::get<1>(GetParam());
    const std::string bytes = testing_support::pattern_bytes(c.size);
    write_file(src_dir + "/a.bin", bytes);
    const CopyResult r = copy(src_dir + "/a.bin", dst_dir + "/a.bin", bytes.size(), 0, c.unit_bytes);
    ASSERT_EQ(r.outcome, Outcome::copied) << transfer::reason_text(r);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both strings, which reach
    // 655361 bytes in the largest case.
    EXPECT_TRUE(read_file(dst_dir + "/a.bin") == bytes);
    expect_only({"a.bin"});
    ASSERT_EQ(log->written_count, 1);
    // The log must identify the file that ends up under the final name, so its inode is compared
    // with that of the name after settling.
    EXPECT_EQ(log->written[0].file.ino, inode(dst_dir + "/a.bin"));
    EXPECT_TRUE(log->member_copied[0]);
    EXPECT_EQ(log->member_copy[0], 0);
    ASSERT_EQ(hooks.copied.size(), 1u);
    EXPECT_EQ(hooks.copied[0].first, src_dir + "/a.bin");
    EXPECT_EQ(hooks.copied[0].second, dst_dir + "/a.bin");
    // Without hashing the digest stays empty; with it, the digest must equal one computed
    // separately from the source bytes.
    EXPECT_EQ(log->member_digest[0], is_hashed ? sha256_hex(bytes) : "");
}

// Eight sizes, each plain and hashed, make sixteen tests. They cover an empty file, one byte,
// exact chunks, one byte over, and several chunks with a remainder: 3 * 20480 + 999 is three
// chunks of 20480 and a last one of 999.
INSTANTIATE_TEST_SUITE_P(Sizes, CopySizeTest,
                         ::testing::Combine(::testing::Values(SizeCase{512, 0}, SizeCase{512, 1},
                                                              SizeCase{512, 10240}, SizeCase{512, 10241},
                                                              SizeCase{1024, 3 * 20480 + 999}, SizeCase{4096, 81920},
                                                              SizeCase{4096, 81921}, SizeCase{32768, 20 * 32768 + 1}),
                                            ::testing::Bool()));

// Writes a copy makes: whole chunks and one for the remainder, no more.
struct ChunkCase {
    std::uint64_t size;
    // The size divided by the chunk, rounded up: 81921 bytes in chunks of 81920 need 2, and an
    // empty file needs 0.
    int writes;
};
std::ostream& operator<<(std::ostream& os, const ChunkCase& c)
{
    return os << c.size << " bytes in " << c.writes << " writes";
}

// Through the buffer (hashed) the steps are writes; in place they are the
// kernel's copies, in the same chunks.
class ChunkTest : public CopyTest, public ::testing::WithParamInterface<std::tuple<ChunkCase, bool>> {};

// Counts the steps by placing a fault. Armed one past the expected number it must not be reached,
// so the copy succeeds; armed on the last expected step it must be hit, so the copy fails. For
// 81921 bytes a fault on step 3 is harmless and one on step 2 is fatal.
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
    // The fault just armed was not reached and is still waiting, so it is cleared before the next
    // copy.
    os::set_io_fault(step, 0, 0);
    if (writes > 0) {
        // Within one call the same source under the same name is only counted, with no bytes
        // moved, and the fault would not be reached. Removing the copy and starting a new call
        // makes the second attempt a real one.
        fs::remove(dst_dir + "/a");
        next_call();
        // Arming starts the count afresh, so the steps of the first copy do not matter. EIO is not
        // among the errors that switch a copy to the buffer, so it ends the copy in both modes.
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

// The 30727 bytes make three chunks of 10240 and a remainder of 7. Refused at step 1, everything
// goes through the buffer; refused at step 2, the buffer must take over at byte 10240, and a
// repeated or skipped chunk would show in the comparison.
TEST_P(RefusedTest, RestGoesThroughTheBuffer)
{
    const int nth = std::get<0>(GetParam());
    // Hashing stays off here, since a hashed copy does not use the kernel's copy and would not
    // meet this fault.
    os::set_io_fault(os::FaultCall::copy_range, nth, std::get<1>(GetParam()));
    const std::string bytes = testing_support::pattern_bytes(3 * 10240 + 7);
    ASSERT_EQ(copy_new("a", bytes).outcome, Outcome::copied);
    EXPECT_TRUE(read_file(dst_dir + "/a") == bytes);
    expect_only({"a"});
}

// Two positions and four errors, eight tests. Each of these errors means that the kernel cannot do
// this copy, not that the data is bad.
INSTANTIATE_TEST_SUITE_P(Errors, RefusedTest,
                         ::testing::Combine(::testing::Values(1, 2), ::testing::Values(EXDEV, EINVAL, ENOSYS, EOPNOTSUPP)));

// The new content is shorter than the old, so a copy written over the old file without cutting it
// would leave a visible tail.
TEST_F(CopyTest, ExistingDestinationIsReplaced)
{
    write_file(dst_dir + "/a.txt", "an older and longer file of that name");
    ASSERT_EQ(copy_new("a.txt", "new").outcome, Outcome::copied);
    EXPECT_EQ(read_file(dst_dir + "/a.txt"), "new");
    expect_only({"a.txt"});
}

// Opening the name for writing would follow the link and change the target; the copy has to take
// the place of the link itself.
TEST_F(CopyTest, SymbolicLinkAtTheNameIsReplacedAndItsTargetUntouched)
{
    write_file(root.path("target"), "target bytes");
    fs::create_symlink(root.path("target"), dst_dir + "/a.txt");
    ASSERT_EQ(copy_new("a.txt", "new").outcome, Outcome::copied);
    EXPECT_FALSE(fs::is_symlink(dst_dir + "/a.txt"));
    EXPECT_EQ(read_file(dst_dir + "/a.txt"), "new");
    EXPECT_EQ(read_file(root.path("target")), "target bytes");
}

// The name leads to the source here too, yet this is no Fault::is_source: replacing the link
// leaves the source as it was, unlike the cases of SourceIsDestinationTest.
TEST_F(CopyTest, SymbolicLinkToTheSourceIsReplacedAndTheSourceKept)
{
    write_file(src_dir + "/a.txt", "source");
    fs::create_symlink(src_dir + "/a.txt", dst_dir + "/a.txt");
    ASSERT_EQ(copy(src_dir + "/a.txt", dst_dir + "/a.txt", 6).outcome, Outcome::copied);
    EXPECT_FALSE(fs::is_symlink(dst_dir + "/a.txt"));
    EXPECT_EQ(read_file(dst_dir + "/a.txt"), "source");
    EXPECT_EQ(read_file(src_dir + "/a.txt"), "source");
}

// The first number is the size of the file on disk, the second the size handed to copy() as
// recorded at selection; the fault follows from which is greater.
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

// A source that no longer has its recorded size must leave no trace: the old file keeps its bytes,
// no temporary name remains, and the log has neither an entry nor a copied mark for the member.
TEST_P(SourceChangedTest, FailsAndLeavesTheOldFile)
{
    write_file(src_dir + "/a", testing_support::pattern_bytes(GetParam().actual));
    write_file(dst_dir + "/a", "old");
    const CopyResult r = copy(src_dir + "/a", dst_dir + "/a", GetParam().recorded);
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.fault, GetParam().fault);
    // Tells a fault of the source from one of the destination; the tests for a directory at the
    // name and for a source that is its own destination expect false.
    EXPECT_TRUE(r.about_source);
    EXPECT_EQ(read_file(dst_dir + "/a"), "old");
    expect_only({"a"});
    EXPECT_EQ(log->written_count, 0);
    EXPECT_FALSE(log->member_copied[0]);
}

// Besides the plain differences these cover the edges: one byte off on either side of a full
// 10240-byte chunk, a file that has become empty, and one recorded as empty that now holds a byte.
INSTANTIATE_TEST_SUITE_P(Sizes, SourceChangedTest,
                         ::testing::Values(ChangeCase{100, 200, Fault::shorter}, ChangeCase{0, 1, Fault::shorter},
                                           ChangeCase{10239, 10240, Fault::shorter},
                                           ChangeCase{200, 100, Fault::longer}, ChangeCase{1, 0, Fault::longer},
                                           ChangeCase{10241, 10240, Fault::longer}));

// Old and new content are both ten bytes long, so the size cannot give the change away.
TEST_F(CopyTest, SourceRewrittenDuringTheCopyFails)
{
    write_file(src_dir + "/a", "0123456789");
    write_file(dst_dir + "/a", "old");
    // The hook runs inside copy(), when the copying is announced, so the source changes while the
    // copy is under way.
    hooks.on_copying = [&] {
        write_file(src_dir + "/a", "abcdefghij");
        // The time is moved on by five seconds because a rewrite this quick could otherwise get
        // the same timestamp on a coarse file system clock.
        fs::last_write_time(src_dir + "/a", fs::last_write_time(src_dir + "/a") + std::chrono::seconds(5));
    };
    const CopyResult r = copy(src_dir + "/a", dst_dir + "/a", 10);
    EXPECT_EQ(r.fault, Fault::changed);
    EXPECT_EQ(read_file(dst_dir + "/a"), "old");
    expect_only({"a"});
}

// The text has three origins: a fixed sentence for a fault of the copy's own, strerror() of the
// error field for Fault::system, and the medium's own message for Fault::medium.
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

// The three ways differ in what gives them away: the same path is equal as text, a hard link has
// another path but the same inode, and the linked directory leads to the same entry by another
// path. Comparing path text would catch only the first.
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
    // The copying hook has not been called, so the refusal comes before the copy is announced.
    EXPECT_TRUE(hooks.copied.empty());
    EXPECT_EQ(read_file(source), "precious");
    // For two of the three ways the source directory is also the destination, so a temporary file
    // left behind would appear here.
    EXPECT_EQ(testing_support::names_in(src_dir), std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(log->member_copied[0]);
}

INSTANTIATE_TEST_SUITE_P(Ways, SourceIsDestinationTest,
                         ::testing::Values(SameFile::same_path, SameFile::hard_link, SameFile::linked_directory));

// A directory is not replaced as a file or link would be; the error is reported as EISDIR and
// counts against the destination, and the contents stay.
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

// The recorded size is 0, so the refusal must come from the kind of the file, and nothing may
// appear in the destination.
TEST_F(CopyTest, SourceThatIsNotARegularFileFails)
{
    fs::create_directory(src_dir + "/d");
    const CopyResult r = copy(src_dir + "/d", dst_dir + "/d", 0);
    EXPECT_EQ(r.fault, Fault::not_regular);
    expect_only({});
}

// Two different files share a name and are members 0 and 1 of the same call. The second would
// destroy the first, so it is refused and only member 0 is marked.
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

// Members 1 and 2 are the file already copied as member 0, the last one reached through a linked
// directory. They are marked as copied and point to copy 0, with no second log entry and no second
// announcement.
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

// Both sources are 12 bytes long, so only their identity or content tells them apart.
TEST_F(CopyTest, CopyOfAnEarlierWriteIsNotOverwrittenWhileItStands)
{
    fs::create_directory(root.path("other"));
    write_file(src_dir + "/x", "diskette one");
    write_file(root.path("other/x"), "diskette two");
    ASSERT_EQ(copy(src_dir + "/x", dst_dir + "/x", 12).outcome, Outcome::copied);

    // The new call is what turns the refusal into written_earlier; in the same call it would be
    // written_in_call.
    next_call();
    const CopyResult r = copy(root.path("other/x"), dst_dir + "/x", 12);
    EXPECT_EQ(r.fault, Fault::written_earlier);
    EXPECT_EQ(read_file(dst_dir + "/x"), "diskette one");

    fs::remove(dst_dir + "/x"); // a fresh diskette: the earlier copy is gone
    EXPECT_EQ(copy(root.path("other/x"), dst_dir + "/x", 12).outcome, Outcome::copied);
    EXPECT_EQ(read_file(dst_dir + "/x"), "diskette two");
    // The entry of the removed copy stays in the log, so the second copy makes two.
    EXPECT_EQ(log->written_count, 2);
}

TEST_F(CopyTest, FullLogRefusesTheCopy)
{
    // Only the count is raised, the entries stay as they are. The call is begun again afterwards
    // so that it starts with a log already full.
    log->written_count = model::kMaxCopies;
    begin_call();
    write_file(dst_dir + "/a", "old");
    EXPECT_EQ(copy_new("a", "new").fault, Fault::log_full);
    EXPECT_EQ(read_file(dst_dir + "/a"), "old");
    expect_only({"a"});
}

// The copy keeps the source's modification time, as cp -p and tar do, but
// is a new file: its mode is not carried over.
TEST_F(CopyTest, CopyIsANewFileWithTheSourcesTimeButNotItsMode)
{
    write_file(src_dir + "/a", "bytes");
    // This is mode 0755. A new file starts from 0666 and has no execute bits, so a mode carried
    // over from the source would show.
    fs::permissions(src_dir + "/a", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    // Ten years back, so that a copy stamped with the present time could not match by chance.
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
    // The source is 0600. With a umask of 022 an ordinary new file would be 0644, and this mask
    // would leave 0044 instead of nothing.
    const fs::perms others = fs::perms::group_all | fs::perms::others_all;
    EXPECT_EQ(fs::status(dst_dir + "/secret").permissions() & others, fs::perms::none);
    EXPECT_NE(fs::status(dst_dir + "/secret").permissions() & fs::perms::owner_read, fs::perms::none);
}

// A chunk is twenty units, also where that passes 65535: 20 * 32767 is 655340. Units of zero or
// less give 0, and so does INT64_MAX, whose product would overflow.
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
