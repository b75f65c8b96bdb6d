/*
 * Drives the write step end to end and checks it from three sides: the exact console text, the
 * files left in the destination and the flags in `rs.copies`. A typical test registers members in
 * `rs`, has them proposed for copying, may arm an I/O fault or queue console keys, then calls the
 * write once and compares. Members are numbered in the order they were added, so index 0 in
 * `member_copied` is the first one added. Drive and catalogue settings come from environment
 * variables, which take effect only when their init function is called again after the change. The
 * last tests replace the console dialogue with a voice object that records calls.
 */
#include "media/drives.h"
#include "transfer/bwrite.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/io_faults.h"
#include "tests/transfer/dialogue_fixture.h"
#include "catalogue/catalog_writer.h"
#include "terminal/report.h"

// The buffer test asks for more memory than there is and needs the null
// that malloc gives back, also under the address sanitizer.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

using transfer_test::DialogueTest;
using testing_support::ProcessEnded;
using testing_support::read_file;

// Counts overlapping matches too, since the search resumes one character after the last hit: "aa"
// is found twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

using BwriteTest = DialogueTest;

TEST_F(BwriteTest, CopiesEachMemberWithItsLineAndEndsWithALineBreak)
{
    const std::string a = testing_support::pattern_bytes(3000, 1);
    // One byte more than 10240, so the file does not end on a round block boundary, while "b"
    // covers the empty file.
    const std::string c = testing_support::pattern_bytes(10241, 3);
    add("a", a);
    add("b", "");
    add("c", c);
    propose_all();
    transfer_test::bwrite(rs);

    EXPECT_EQ(console.text(), copying("a") + copying("b") + copying("c") + "\n");
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing thousands of pattern bytes.
    EXPECT_TRUE(read_file(dst + "/a") == a);
    EXPECT_EQ(read_file(dst + "/b"), "");
    EXPECT_TRUE(read_file(dst + "/c") == c);
    EXPECT_EQ(testing_support::names_in(dst), (std::vector<std::string>{"a", "b", "c"}));
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(rs.copies.member_copied[k]) << k;
    }
    EXPECT_EQ(rs.copies.written_count, 3);
}

TEST_F(BwriteTest, WalkPassesOverAllocatedAndExcludedFiles)
{
    // The allocation is set by hand here instead of through `propose_all`, because the test needs
    // some files already taken.
    rs.d = 2;
    for (const char* name : {"f0", "f1", "f2", "f3", "f4"}) {
        add(name, name);
    }
    rs.dest_d[0] = 1; // on diskette 1
    rs.dest_d[2] = 2; // excluded for diskette 2
    rs.search.fn = 2;
    // `ch` counts only the files still free, not all members. With f0 and f2 out, the free ones
    // are f1, f3 and f4, numbered 0, 1 and 2, so the value 2 below means f4 and f3 is the one not
    // chosen.
    rs.search.ch[0] = 0; // f1
    rs.search.ch[1] = 2; // f4
    transfer_test::bwrite(rs);
    EXPECT_EQ(console.text(), copying("f1") + copying("f4") + "\n");
    EXPECT_EQ(testing_support::names_in(dst), (std::vector<std::string>{"f1", "f4"}));
}

TEST_F(BwriteTest, UnitsAboveOneKilobyteCopyWholeChunks)
{
    rs.AU_SIZE = 4096;
    // The buffer holds twenty units, here 20 * 4096 = 81920 bytes. The first file fills it exactly
    // once, and the second leaves a single byte for another round.
    const std::string exact = testing_support::pattern_bytes(81920, 5);
    const std::string more = testing_support::pattern_bytes(81921, 6);
    add("exact", exact);
    add("more", more);
    propose_all();
    transfer_test::bwrite(rs);
    EXPECT_TRUE(read_file(dst + "/exact") == exact);
    EXPECT_TRUE(read_file(dst + "/more") == more);
}

TEST_F(BwriteTest, FailedCopyGetsOneLineAndTheWalkGoesOn)
{
    testing_support::write_file(dst + "/a", "old");
    // The file has 100 bytes but is registered with 200, which is how a source that shrank after
    // its selection looks to the copy.
    add("a", testing_support::pattern_bytes(100), 200);
    add("b", "bbb");
    propose_all();
    transfer_test::bwrite(rs);
    // Each message brings its own leading line break, so the failure follows the "a" line
    // directly, and the one break at the very end closes the whole write.
    EXPECT_EQ(console.text(), copying("a") + "\n   " + src + "/a: source is shorter than when it was selected" +
                                  copying("b") + "\n");
    // The failed copy must not touch the file that already stood under this name.
    EXPECT_EQ(read_file(dst + "/a"), "old");
    EXPECT_FALSE(rs.copies.member_copied[0]);
    EXPECT_TRUE(rs.copies.member_copied[1]);
}

TEST_F(BwriteTest, RefusalsNameTheDestination)
{
    const std::string other = root.path("other");
    testing_support::fs::create_directory(other);
    // A second source directory lets two members share the name "x", and both then aim at the same
    // destination file.
    std::strcpy(rs.paths[1], (other + "/*").c_str());
    testing_support::fs::create_directory(dst + "/dir");
    add("x", "first");
    testing_support::write_file(other + "/x", "second");
    testing_support::add_file(rs, "x", 6, 1);
    add("dir", "d");
    propose_all();
    transfer_test::bwrite(rs);
    // Only the first "x" gets a copying line. The other two members are refused before theirs
    // would be printed, so each shows just its reason.
    EXPECT_EQ(console.text(), copying("x") + "\n   " + dst + "/x: a file of this name was already copied" +
                                  "\n   " + dst + "/dir: Is a directory" + "\n");
    EXPECT_EQ(read_file(dst + "/x"), "first");
    EXPECT_TRUE(rs.copies.member_copied[0]);
    EXPECT_FALSE(rs.copies.member_copied[1]);
    EXPECT_FALSE(rs.copies.member_copied[2]);
}

TEST_F(BwriteTest, SourceThatIsItsDestinationIsRefused)
{
    // Points drive A at the source directory itself, so that "a" would be copied onto itself. The
    // variable has to be set before `drives_init` reads it.
    setenv("ZEB_DRIVE_A", src.c_str(), 1);
    media::drives_init();
    add("a", "precious");
    propose_all();
    transfer_test::bwrite(rs);
    EXPECT_EQ(console.text(), "\n   " + src + "/a: destination is the source itself\n");
    EXPECT_EQ(read_file(src + "/a"), "precious");
    // The refusal leaves no temporary file beside the source either.
    EXPECT_EQ(testing_support::names_in(src), std::vector<std::string>{"a"});
}

// With the catalogue on the bytes go through the buffer and its writes,
// with it off in place by the kernel.
class WriteFaultTest : public DialogueTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WriteFaultTest, WriteFaultIsReportedWithItsReason)
{
    const bool has_catalogue = GetParam();
    // A path switches the catalogue on and "-" switches it off; `catalog_start` has to run
    // afterwards for the setting to count.
    setenv("ZEB_CATALOG", has_catalogue ? root.path("catalogue").c_str() : "-", 1);
    catalogue::catalog_start();
    testing_support::write_file(dst + "/a", "old");
    add("a", "new bytes");
    propose_all();
    // The fault has to be armed on the call that the chosen route really makes. Armed on the other
    // one it would not fire, and the copy would succeed.
    os::set_io_fault(has_catalogue ? os::FaultCall::write : os::FaultCall::copy_range, 1, ENOSPC);
    transfer_test::bwrite(rs);
    EXPECT_EQ(console.text(), copying("a") + "\n   " + dst + "/a: " + std::strerror(ENOSPC) + "\n");
    EXPECT_EQ(read_file(dst + "/a"), "old");
    EXPECT_EQ(testing_support::names_in(dst), std::vector<std::string>{"a"});
    // The environment outlives the test, so the setting is taken back for the tests that run after
    // it in the same process.
    unsetenv("ZEB_CATALOG");
    catalogue::catalog_start();
}

// Runs the test twice: false copies in place, true goes through the buffer.
INSTANTIATE_TEST_SUITE_P(Catalogue, WriteFaultTest, ::testing::Bool());

// After the copy's own line, one naming the temporary copy that stays.
TEST_F(BwriteTest, TemporaryCopyThatCannotBeRemovedIsNamed)
{
    add("a", "new bytes");
    add("b", "bbb");
    propose_all();
    // Both faults hit "a": its rename fails first, then the attempt to remove its temporary file.
    // "b" comes later and meets neither.
    os::set_io_fault(os::FaultCall::rename, 1, EACCES);
    os::set_io_fault(os::FaultCall::unlink, 1, EROFS);
    transfer_test::bwrite(rs);
    const std::vector<std::string> names = testing_support::names_in(dst);
    // Must stop the test on failure, because the next lines index both names.
    ASSERT_EQ(names.size(), 2u);
    const std::string temp = names[0]; // '.' sorts before 'b'
    EXPECT_TRUE(os::is_temp_name(temp.c_str())) << temp;
    EXPECT_EQ(names[1], "b");
    // The console breaks the line at its 80th column.
    std::string left = "   Temporary copy " + dst + "/" + temp + " cannot be removed: " + std::strerror(EROFS);
    // The step is 81, not 80, because each inserted break takes a place itself: the first goes in
    // at 80, the next at 80 + 1 + 80 = 161. A text of exactly 80 characters gets none.
    for (std::size_t at = 80; at < left.size(); at += 81) {
        left.insert(at, "\n");
    }
    // The rename comes when the write settles its copies, after the last.
    EXPECT_EQ(console.text(),
              copying("a") + copying("b") + "\n   " + dst + "/a: " + std::strerror(EACCES) + "\n" + left + "\n");
    EXPECT_FALSE(rs.copies.member_copied[0]);
    EXPECT_TRUE(rs.copies.member_copied[1]);
}

// One sync of the directory for the whole write: its failure is reported
// once, after the last copy, and no copy of the write counts.
TEST_F(BwriteTest, DirectorySyncFaultIsReportedOnceAndNoCopyCounted)
{
    add("a", "new bytes");
    add("b", "bbb");
    propose_all();
    os::set_io_fault(os::FaultCall::dir_fsync, 1, EIO);
    transfer_test::bwrite(rs);
    // The message names the directory, not a file, because the sync belongs to the whole write.
    EXPECT_EQ(console.text(), copying("a") + copying("b") + "\n   " + dst + ": " + std::strerror(EIO) + "\n");
    // Both files already have their final names and bytes when the sync fails. They stay, but are
    // not counted as copied, since the names may not be on the disk yet.
    EXPECT_EQ(read_file(dst + "/a"), "new bytes");
    EXPECT_EQ(read_file(dst + "/b"), "bbb");
    EXPECT_FALSE(rs.copies.member_copied[0]);
    EXPECT_FALSE(rs.copies.member_copied[1]);
}

// The drive's directory leaves room for a one-byte name only.
TEST_F(BwriteTest, DeepDirectoryTakesAOneByteNameWithoutARetry)
{
    // The two bytes left are for the "/" and the "x", which bring the full path to exactly
    // `kPathMax`. A temporary name is longer than one byte, so a full path built with it would not
    // fit.
    const std::string deep = testing_support::make_deep_directory(dst, os::kPathMax - 2);
    ASSERT_EQ(deep.size(), os::kPathMax - 2);
    setenv("ZEB_DRIVE_A", deep.c_str(), 1);
    media::drives_init();
    add("x", "bytes");
    propose_all();
    transfer_test::bwrite(rs);
    EXPECT_EQ(count_of(console.text(), "Retry?"), 0u) << console.text();
    // Looks only for the start of the line, because the console breaks the long destination path
    // across several lines.
    EXPECT_EQ(count_of(console.text(), "\nCopying " + src + "/x to "), 1u);
    EXPECT_EQ(read_file(deep + "/x"), "bytes");
    EXPECT_TRUE(rs.copies.member_copied[0]);
}

// The text of one failed open of a source: the reason, the question and the echoed key. It fits
// only a missing file, as the reason is fixed.
std::string input_block(const std::string& path, char key)
{
    return "\n   " + path + ": No such file or directory\n   Cannot open input file. Retry? (y/n) " + key;
}

TEST_F(BwriteTest, InputRetryEndsOnlyOnLowerCaseN)
{
    // Registers the member without creating its file, so every open fails.
    testing_support::add_file(rs, "a", 3);
    propose_all();
    // The keys answer three questions in turn: "N" and "y" both lead to another attempt, and only
    // "n" gives up.
    console.restart("Nyn");
    try {
        transfer_test::bwrite(rs);
        // Reached only if the write returns; the expected way out is the exception that stands in
        // for the end of the process.
        FAIL() << "bwrite returned";
    } catch (const ProcessEnded& ended) {
        EXPECT_EQ(ended.status, 1);
    }
    const std::string path = src + "/a";
    const std::string expected = input_block(path, 'N') + input_block(path, 'y') + input_block(path, 'n');
    EXPECT_EQ(console.text().substr(0, expected.size()), expected);
    EXPECT_EQ(count_of(console.text(), "Retry?"), 3u);
    EXPECT_TRUE(testing_support::names_in(dst).empty());
}

TEST_F(BwriteTest, InputRetryCopiesOnceTheSourceIsThere)
{
    testing_support::add_file(rs, "a", 4);
    propose_all();
    console.restart("y");
    // The file appears while the question waits for its key, so the next open finds it. "late" has
    // the four bytes registered above; a shorter file would be refused.
    console.before_key = [&](std::size_t) { testing_support::write_file(src + "/a", "late"); };
    transfer_test::bwrite(rs);
    EXPECT_EQ(console.text(), input_block(src + "/a", 'y') + copying("a") + "\n");
    EXPECT_EQ(read_file(dst + "/a"), "late");
}

TEST_F(BwriteTest, OutputRetryNamesTheDestination)
{
    testing_support::fs::remove(dst);
    add("a", "bytes");
    propose_all();
    console.restart("Yy");
    // Keys are numbered from 0. Nothing happens before "Y", so the second open fails as well and
    // asks again; the directory is made before "y", and the third open succeeds.
    console.before_key = [&](std::size_t key) {
        if (key == 1) {
            testing_support::fs::create_directory(dst);
        }
    };
    transfer_test::bwrite(rs);
    const std::string block =
        "\n   " + dst + "/a: No such file or directory\n   Cannot open output file. Retry? (y/n) ";
    EXPECT_EQ(console.text(), block + "Y" + block + "y" + copying("a") + "\n");
    EXPECT_EQ(read_file(dst + "/a"), "bytes");
}

TEST_F(BwriteTest, OutputRetryDeclinedEndsTheProgram)
{
    testing_support::fs::remove(dst);
    add("a", "bytes");
    propose_all();
    console.restart("n");
    EXPECT_THROW(transfer_test::bwrite(rs), ProcessEnded);
    EXPECT_EQ(count_of(console.text(), "Cannot open output file. Retry? (y/n) n"), 1u);
}

// A declined retry ends the program, and the copies made before it go
// into the catalogue as the call's end would have put them.
TEST_F(BwriteTest, DeclinedRetryCataloguesTheEarlierCopies)
{
    const std::string catalogue = root.path("catalogue");
    setenv("ZEB_CATALOG", catalogue.c_str(), 1);
    catalogue::catalog_start();
    add("big", std::string(3000, 'b'));
    add("gone", "g");
    propose_all();
    // Takes the second source away after it was registered, so "big" is complete by the time the
    // open fails and asks.
    testing_support::fs::remove(src + "/gone");
    console.restart("n");
    EXPECT_THROW(transfer_test::bwrite(rs), ProcessEnded);
    unsetenv("ZEB_CATALOG");
    catalogue::catalog_start();
    // The earlier copy has its final name even though the write ended by an exception and not by
    // returning.
    EXPECT_EQ(read_file(dst + "/big"), std::string(3000, 'b'));
    const std::string lines = read_file(catalogue);
    // The name and the size stand in neighbouring fields separated by tabs.
    EXPECT_NE(lines.find("\tbig\t3000\t"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("\tgone\t"), std::string::npos) << lines;
}

// A hash that fails in the second thread is told as libcrypto's failure in
// the copy's own: once, the catalogue then off, and every copy made.
TEST_F(BwriteTest, HashFailureBesideTheCopyIsReportedAsLibcryptosAndLosesNoCopy)
{
    const std::string catalogue = root.path("catalogue");
    setenv("ZEB_CATALOG", catalogue.c_str(), 1);
    catalogue::catalog_start();
    const std::string big = testing_support::pattern_bytes(std::size_t{3} << 20, 5);
    add("big", big);
    add("small", "s");
    propose_all();
    // Only the second hash call fails. The error number is 0 because the report names libcrypto
    // and not a system error.
    os::set_io_fault(os::FaultCall::hash, 2, 0);
    transfer_test::bwrite(rs);
    // Runs the catalogue step as well, so the count of one below covers the write and the
    // cataloguing together.
    catalogue::catalog_copies(rs);
    unsetenv("ZEB_CATALOG");
    catalogue::catalog_start();
    EXPECT_TRUE(read_file(dst + "/big") == big);
    EXPECT_EQ(read_file(dst + "/small"), "s");
    EXPECT_TRUE(rs.copies.member_copied[0]);
    EXPECT_TRUE(rs.copies.member_copied[1]);
    EXPECT_EQ(count_of(console.text(), "SHA-256 failed in libcrypto; catalogue off"), 1u) << console.text();
    EXPECT_EQ(read_file(catalogue).find("\tbig\t"), std::string::npos) << "a line without its digest";
}

class BufferTest : public DialogueTest, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(BufferTest, BufferThatCannotBeHadEndsTheProgramBeforeAnyFile)
{
    // With twenty units to a buffer, 2^58 asks for about 5.8 * 10^18 bytes, which a 64-bit size
    // can express but no memory provides. INT64_MAX times twenty is about 1.8 * 10^20 and goes
    // past the 64-bit range, so the product itself must be guarded.
    rs.AU_SIZE = GetParam();
    add("a", "bytes");
    propose_all();
    try {
        transfer_test::bwrite(rs);
        FAIL() << "bwrite returned";
    } catch (const ProcessEnded& ended) {
        EXPECT_EQ(ended.status, 1);
    }
    // No copying line comes before the message: the buffer is obtained before the first file is
    // opened.
    EXPECT_EQ(console.text(), "   Not enough memory to allocate buffer\n");
    EXPECT_TRUE(testing_support::names_in(dst).empty());
}

// Twenty units of the first are more than the memory; of the second more
// than a size can hold.
INSTANTIATE_TEST_SUITE_P(Units, BufferTest, ::testing::Values(std::int64_t{1} << 58, INT64_MAX));

// A voice of its own (an unattended run's): no question and no line on the
// console; a failed open is the file's failure, reported once, and the walk
// goes on; no buffer leaves every member uncopied and the program running.
class QuietVoice final : public transfer::WriteVoice {
public:
    // Giving up here fails only this file, unlike "n" on the console, which ends the program. The
    // prefix records which side could not be opened.
    Retry retry(const char* path, int, bool is_input) override
    {
        retried.push_back(std::string(is_input ? "in " : "out ") + path);
        return Retry::give_up;
    }
    // Called only for a copy whose files could be opened, so a member with a missing source does
    // not show up in `copied`.
    void copying(int, int, const char* source, const char*) override { copied.emplace_back(source); }
    bool wants_progress() override { return false; }
    void progress(int, int, std::uint64_t, std::uint64_t) override {}
    void file_done() override { ++done; }
    void temp_left(const char*, int) override {}
    void no_buffer() override { ++buffers_missing; }
    void call_done() override { ++calls; }
    void stored(const char* name, const char* stored_name, const char*) override
    {
        renamed.push_back(std::string(name) + " -> " + stored_name);
    }
    std::vector<std::string> renamed;
    std::vector<std::string> retried;
    std::vector<std::string> copied;
    int done = 0;
    int buffers_missing = 0;
    int calls = 0;
};

// Lives outside the class because the report sink is a plain function, which cannot carry an
// object. It keeps its content between tests, so a test has to clear it first.
std::vector<std::string> reported;
void keep_report(const char* path, const char* reason) { reported.push_back(std::string(path) + ": " + reason); }

TEST_F(BwriteTest, AVoiceOfItsOwnAsksNothingAndGivesUpAFailedOpen)
{
    add("a", "aaa");
    testing_support::add_file(rs, "gone", 3);
    add("c", "ccc");
    propose_all();
    QuietVoice voice;
    reported.clear();
    terminal::set_report_sink(keep_report);
    transfer::bwrite(rs, {nullptr, nullptr, &voice});
    // Takes the sink out again, so that reports of later tests do not end up in `reported`.
    terminal::set_report_sink(nullptr);
    EXPECT_EQ(console.out, "");
    EXPECT_EQ(voice.retried, (std::vector<std::string>{"in " + src + "/gone"}));
    EXPECT_EQ(voice.copied, (std::vector<std::string>{src + "/a", src + "/c"}));
    EXPECT_EQ(reported, (std::vector<std::string>{src + "/gone: No such file or directory"}));
    EXPECT_EQ(voice.calls, 1);
    EXPECT_TRUE(rs.copies.member_copied[0]);
    EXPECT_FALSE(rs.copies.member_copied[1]);
    EXPECT_TRUE(rs.copies.member_copied[2]);
    EXPECT_EQ(read_file(dst + "/c"), "ccc");
}

TEST_F(BwriteTest, AVoiceOfItsOwnGoesOnWithoutABuffer)
{
    rs.AU_SIZE = INT64_MAX;
    add("a", "bytes");
    propose_all();
    // Set beforehand so that the check below proves the write cleared it; a flag that was false
    // from the start would show nothing.
    rs.copies.member_copied[0] = true;
    QuietVoice voice;
    transfer::bwrite(rs, {nullptr, nullptr, &voice});
    EXPECT_EQ(voice.buffers_missing, 1);
    EXPECT_FALSE(rs.copies.member_copied[0]);
    EXPECT_EQ(console.out, "");
    EXPECT_TRUE(testing_support::names_in(dst).empty());
}

} // namespace
