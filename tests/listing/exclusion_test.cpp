/*
 * Scripted keys go in through a FakeConsole, and each test then checks both the text printed and
 * the marks left in the run state. Excluding a file sets its mark and raises rs.del, and recalling
 * it undoes both. The two commands number files differently: exclude takes positions in the
 * current proposal, recall takes positions in the list of excluded files.
 */
#include <string>

#include <gtest/gtest.h>

#include "listing/exclusion.h"
#include "tests/support/fake_console.h"
#include "tests/support/run_state_fixture.h"

namespace {

using testing_support::add_file;
using testing_support::FakeConsole;
using testing_support::fresh_run_state;
using testing_support::states;

// Five unallocated files, all five proposed, none excluded.
model::RunState& five_proposed()
{
    // File i takes 5 - i units of 512 bytes, so the five need 15 of the 20 units set in AL. Here
    // ch maps each position to itself, so FID n is simply the nth file.
    model::RunState& rs = fresh_run_state();
    std::strcpy(rs.paths[0], "/d/*");
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 5; ++i) {
        add_file(rs, names[i], static_cast<std::uint64_t>(5 - i) * 512);
        rs.au[i] = 5 - i;
        rs.search.al[i] = 5 - i;
        rs.search.ch[i] = i;
    }
    rs.search.nalloc = 5;
    rs.search.fn = 5;
    rs.search.AL = 20;
    return rs;
}

struct ExcludeCase {
    const char* keys;
    // One character per file in file order, 1 for excluded.
    const char* states_after;
    int del_after;
    // The expected end of the output; empty means that no "Invalid" may appear anywhere.
    const char* messages;
};

TEST(Exclude, MarksNamedMembersAndReportsInvalidOnes)
{
    // A repeated FID counts once, and a bad one does not stop those after it. 65538 is 65536 + 2,
    // so a value cut to 16 bits would wrongly exclude file 2. The 30-digit number is reported as
    // the largest signed 64-bit value.
    const ExcludeCase cases[] = {
        {"2 12 4\r", "01010", 2, "\r\n   Invalid FID  12"},
        {"2 2\r", "01000", 1, ""},
        {"0\r", "00000", 0, "\r\n   Invalid FID   0"},
        {"65538\r", "00000", 0, "\r\n   Invalid FID 65538"},
        {"123456789012345678901234567890\r", "00000", 0, "\r\n   Invalid FID 9223372036854775807"},
        {"\r", "00000", 0, ""},
        {"5,1\r", "10001", 2, ""},
    };
    for (const ExcludeCase& c : cases) {
        model::RunState& rs = five_proposed();
        FakeConsole console(c.keys);
        listing::exclude(rs);
        EXPECT_EQ(states(rs), c.states_after) << c.keys;
        EXPECT_EQ(rs.del, c.del_after) << c.keys;
        EXPECT_EQ(rs.search.nalloc, 5 - c.del_after) << c.keys;
        const std::string prompt = "\r\nEnter identifiers (FIDs, see above) of files to be eXcluded:\r\n";
        EXPECT_EQ(console.out.compare(0, prompt.size(), prompt), 0) << c.keys;
        const std::string messages = c.messages;
        if (messages.empty()) {
            EXPECT_EQ(console.out.find("Invalid"), std::string::npos) << c.keys;
        } else {
            // Without this check a shorter output would make the unsigned subtraction below wrap.
            ASSERT_GE(console.out.size(), messages.size());
            EXPECT_EQ(console.out.substr(console.out.size() - messages.size()), messages) << c.keys;
        }
    }
}

TEST(Exclude, FidsNameMembersOfTheProposalNotFilePositions)
{
    model::RunState& rs = five_proposed();
    // Only two files are proposed, the second and the fourth, so FID 2 goes through ch[1] = 3 to
    // the fourth file.
    rs.search.fn = 2;
    rs.search.ch[0] = 1;
    rs.search.ch[1] = 3;
    FakeConsole console("2\r");
    listing::exclude(rs);
    EXPECT_EQ(states(rs), "00010");
}

TEST(Recall, ExcludedFileIsListedFirstAndComesBack)
{
    model::RunState& rs = five_proposed();
    rs.search.fn = 3;
    {
        FakeConsole console("2\r");
        listing::exclude(rs);
    }
    ASSERT_EQ(states(rs), "01000");
    FakeConsole console("1\r");
    listing::list_excluded(rs);
    // B was FID 2 in the proposal but is FID 1 here, as the only excluded file.
    EXPECT_NE(console.out.find("\r\nExcluded files:\r\nFID SourceFName       Size  AllocUnits Source#=Specification\r\n"
                               "  1 B                 2048       4     1=/d/*                     \r\n"
                               "***TOTALS: Size   2048,  AllocUnits    4\r\n"),
              std::string::npos)
        << console.out;
    listing::recall(rs);
    EXPECT_EQ(states(rs), "00000");
    EXPECT_EQ(rs.del, 0);
}

TEST(Recall, OnlyFidsOfTheExcludedListingCount)
{
    model::RunState& rs = five_proposed();
    // With B and D marked, FID 1 is B and FID 2 is D. FID 3 is therefore invalid, and the second 2
    // neither recalls another file nor lowers del again.
    rs.dest_d[1] = 1;
    rs.dest_d[3] = 1;
    rs.del = 2;
    FakeConsole console("3 2 2\r");
    listing::recall(rs);
    EXPECT_EQ(states(rs), "01000");
    EXPECT_EQ(rs.del, 1);
    EXPECT_NE(console.out.find("\r\n   Invalid FID   3"), std::string::npos);
}

// Only the files excluded for the diskette in work are listed, numbered in
// file order, with their units counted for this diskette.
TEST(ListExcluded, ListsTheFilesExcludedForThisDiskette)
{
    model::RunState& rs = fresh_run_state();
    std::strcpy(rs.paths[0], "/d/*");
    std::strcpy(rs.paths[1], "/e/*.TXT");
    add_file(rs, "ONE", 3000, 0);    // on diskette 1
    add_file(rs, "TWO", 2500, 1);    // excluded
    add_file(rs, "THREE", 2000, 0);  // a candidate
    add_file(rs, "FOUR", 1500, 0);   // excluded
    // A file is listed when its dest_d equals d, so ONE with 1 and THREE with 0 stay out.
    rs.d = 2;
    rs.dest_d[0] = 1;
    rs.dest_d[1] = 2;
    rs.dest_d[3] = 2;
    rs.del = 2;
    // Units are rounded up from the size: 2500 bytes take 3 of 1024 and 1500 take 2, giving the
    // total of 5.
    rs.AU_SIZE = 1024;
    FakeConsole console;
    listing::list_excluded(rs);
    EXPECT_EQ(console.out, "\r\nExcluded files:\r\nFID SourceFName       Size  AllocUnits Source#=Specification\r\n"
                           "  1 TWO               2500       3     2=/e/*.TXT                 \r\n"
                           "  2 FOUR              1500       2     1=/d/*                     \r\n"
                           "***TOTALS: Size   4000,  AllocUnits    5\r\n");
}

} // namespace
