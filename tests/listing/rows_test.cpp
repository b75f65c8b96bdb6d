/*
 * Runs the proposal listing and the too-big listing on small hand-built run states and compares
 * the printed text column by column. Each test fills the state first, then creates the fake
 * console, calls the listing and splits the captured output into lines. Line indexes and counts
 * therefore depend on every CR LF the listing prints, including those around the headers.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "listing/review.h"
#include "tests/support/fake_console.h"
#include "tests/support/run_state_fixture.h"

namespace {

using testing_support::add_file;
using testing_support::FakeConsole;
using testing_support::fresh_run_state;

// Text after the last CR LF is kept as a final element, even when empty, so output with six line
// ends gives seven elements.
std::vector<std::string> lines_of(const std::string& out)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(out.substr(start, end - start));
    lines.push_back(out.substr(start));
    return lines;
}

// Sets up a proposal of one file: 2000 bytes in units of 1024 take 2 units, and 354 available
// minus 2 leaves the 352 that the totals line shows.
model::RunState& one_proposed_file()
{
    model::RunState& rs = fresh_run_state();
    std::strcpy(rs.paths[0], "/docs/*.TXT");
    add_file(rs, "README.TXT", 2000);
    rs.AU_SIZE = 1024;
    rs.au[0] = 2;
    rs.search.AL = 354;
    rs.search.nalloc = 1;
    rs.search.al[0] = 2;
    rs.search.fn = 1;
    rs.search.ch[0] = 0;
    return rs;
}

TEST(Review, RowPutsEveryFieldInItsColumns)
{
    model::RunState& rs = one_proposed_file();
    FakeConsole console;
    listing::review(rs);
    const std::vector<std::string> lines = lines_of(console.out);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "***Proposed For Destination Diskette #1:");
    EXPECT_EQ(lines[2], "   (in A:, 354 AllocUnits, 1024 bytes in each)");
    EXPECT_EQ(lines[3], "FID SourceFName       Size  AllocUnits Source#=Specification");
    const std::string& row = lines[4];
    EXPECT_EQ(row.substr(0, 3), "  1");
    EXPECT_EQ(row.substr(4, 12), "README.TXT  ");
    EXPECT_EQ(row.substr(16, 10), "      2000"); // size ends in column 26
    EXPECT_EQ(row.substr(26, 8), "       2");   // units end in column 34
    EXPECT_EQ(row.substr(34, 6), "     1");     // source number in column 40
    EXPECT_EQ(row[40], '=');
    EXPECT_EQ(row.substr(41), "/docs/*.TXT              "); // padded to 25
    EXPECT_EQ(lines[5], "***TOTALS: Size   2000, AllocatedUnits     2, NotAllocated   352");
}

// The 22-character name overruns its 12 columns by 10 and pushes the rest right. The row is then
// 51 characters up to and including "=", plus 38 of path: 89, split as 80 and 9.
TEST(Review, LongNameAndPathOnlyLengthenTheRow)
{
    model::RunState& rs = one_proposed_file();
    std::strcpy(rs.f_name[0], "a-rather-long-name.txt");
    std::strcpy(rs.paths[0], "/home/somebody/documents/letters/*.txt");
    FakeConsole console;
    listing::review(rs);
    // The console wraps after column 80, as an 80-column screen does.
    const std::vector<std::string> lines = lines_of(console.out);
    EXPECT_EQ(lines[4].size(), 80u);
    EXPECT_EQ(lines[4] + lines[5], "  1 a-rather-long-name.txt      2000       2     1=/home/somebody/documents/letters/*.txt");
}

TEST(Review, EmptyProposalShowsHeadersAndZeroTotals)
{
    model::RunState& rs = one_proposed_file();
    // The file stays in the state, but a member count of zero must keep it out of rows and totals,
    // leaving all 354 units unallocated.
    rs.search.fn = 0;
    rs.d = 3;
    FakeConsole console;
    listing::review(rs);
    const std::vector<std::string> lines = lines_of(console.out);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "***Proposed For Destination Diskette #3:");
    EXPECT_EQ(lines[4], "***TOTALS: Size      0, AllocatedUnits     0, NotAllocated   354");
}

TEST(Review, ZeroByteFileShowsZeroUnits)
{
    model::RunState& rs = one_proposed_file();
    add_file(rs, "EMPTY", 0);
    rs.au[1] = 0;
    rs.search.nalloc = 2;
    rs.search.fn = 2;
    rs.search.ch[1] = 1;
    FakeConsole console;
    listing::review(rs);
    const std::vector<std::string> lines = lines_of(console.out);
    EXPECT_EQ(lines[5].substr(0, 34), "  2 EMPTY                0       0");
    EXPECT_EQ(lines[6], "***TOTALS: Size   2000, AllocatedUnits     2, NotAllocated   352");
}

// Entries of search.ch count only files whose dest_d is zero, while rs.au is indexed by file. With
// ALLOCATED and EXCLUDED skipped, index 1 means SECOND, which is file 3. Its FID is still 1, as
// the first row shown.
TEST(Review, MembersAreFoundAmongUnallocatedFilesOnly)
{
    model::RunState& rs = fresh_run_state();
    std::strcpy(rs.paths[0], "/d/*");
    add_file(rs, "ALLOCATED", 4000);
    add_file(rs, "FIRST", 3000);
    add_file(rs, "EXCLUDED", 2500);
    add_file(rs, "SECOND", 1000);
    rs.d = 2;
    rs.dest_d[0] = 1;
    rs.dest_d[2] = 2;
    rs.au[1] = 6;
    rs.au[3] = 2;
    rs.search.AL = 10;
    rs.search.nalloc = 2;
    rs.search.fn = 1;
    rs.search.ch[0] = 1; // the second unallocated file
    FakeConsole console;
    listing::review(rs);
    EXPECT_EQ(lines_of(console.out)[4].substr(0, 10), "  1 SECOND");
}

TEST(TooBig, ListsEveryRemainingFileWithANegativeRemainder)
{
    model::RunState& rs = fresh_run_state();
    std::strcpy(rs.paths[0], "/d/*");
    add_file(rs, "DONE", 99999);
    add_file(rs, "BIG", 15 * 512);
    add_file(rs, "OUT", 14 * 512);
    // 6044 bytes fill 11 units of 512 and part of another, so the row must show 12.
    add_file(rs, "LESS", 12 * 512 - 100);
    rs.d = 2;
    rs.dest_d[0] = 1; // on diskette 1
    rs.dest_d[2] = 2; // excluded for this one
    rs.search.AL = 10;
    FakeConsole console;
    listing::list_too_big(rs);
    const std::vector<std::string> lines = lines_of(console.out);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "***ALL Remaining Files Are Too Big For Destination Diskette #2:");
    EXPECT_EQ(lines[2], "   (in A:, 10 AllocUnits, 512 bytes in each)");
    EXPECT_EQ(lines[3], "FID SourceFName       Size  AllocUnits Source#=Specification");
    EXPECT_EQ(lines[4].substr(0, 34), "  1 BIG               7680      15");
    EXPECT_EQ(lines[5].substr(0, 34), "  2 LESS              6044      12");
    // Only BIG and LESS count: 7680 + 6044 = 13724 bytes and 15 + 12 = 27 units, so 10 available
    // units leave -17.
    EXPECT_EQ(lines[6], "***TOTALS: Size  13724, AllocatedUnits    27, NotAllocated   -17; Too BIG Files");
}

} // namespace
