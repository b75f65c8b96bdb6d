#include <string>

#include <gtest/gtest.h>

#include "driver/main_driver.h"
#include "tests/support/fake_console.h"
#include "tests/support/run_state_fixture.h"

namespace {

using testing_support::add_file;
using testing_support::FakeConsole;
using testing_support::fresh_run_state;
using testing_support::states;

// Files of the given sizes in 512-byte units, from source 0.
driver::RunState& files_of_units(std::initializer_list<int> units, std::int64_t free_units)
{
    driver::RunState& rs = fresh_run_state();
    std::strcpy(rs.paths[0], "/d/*");
    for (int u : units)
        add_file(rs, "F", static_cast<std::uint64_t>(u) * 512);
    rs.search.AL = free_units;
    return rs;
}

TEST(Rebuild, SmallestFileOfExactlyTheFreeUnitsFits)
{
    driver::RunState& rs = files_of_units({9, 7}, 7);
    FakeConsole console;
    driver::rebuild(rs);
    EXPECT_EQ(console.out.find("Too Big"), std::string::npos);
    EXPECT_EQ(rs.search.fn, 1);
    EXPECT_EQ(rs.search.ch[0], 1);
    EXPECT_EQ(rs.search.s, 7);
}

TEST(Rebuild, SmallestFileOneUnitTooBigGivesTheEmptyProposal)
{
    driver::RunState& rs = files_of_units({9, 8}, 7);
    FakeConsole console;
    driver::rebuild(rs);
    EXPECT_NE(console.out.find("***ALL Remaining Files Are Too Big For Destination Diskette #1:"), std::string::npos);
    EXPECT_EQ(rs.search.fn, 0);
    EXPECT_EQ(rs.search.s, 0);
    EXPECT_EQ(rs.search.nalloc, 2);
}

TEST(Rebuild, ListsOnlyUnallocatedFilesWithTheirUnitsAndATerminator)
{
    driver::RunState& rs = files_of_units({9, 8, 3, 0}, 20);
    rs.d = 2;
    rs.dest_d[0] = 1; // allocated
    rs.dest_d[2] = 2; // excluded
    rs.del = 1;
    rs.search.al[2] = 77; // stale entry that must be overwritten by the terminator
    FakeConsole console;
    driver::rebuild(rs);
    ASSERT_EQ(rs.search.nalloc, 2);
    EXPECT_EQ(rs.search.al[0], 8);
    EXPECT_EQ(rs.search.al[1], 0);
    EXPECT_EQ(rs.search.al[2], 0);
    EXPECT_EQ(rs.del, 1);
}

TEST(Accept, AssignsCopiedMembersAndReleasesExcludedFiles)
{
    driver::RunState& rs = files_of_units({9, 8, 7, 6, 5}, 20);
    rs.d = 3;
    rs.dest_d[0] = 1;
    rs.dest_d[3] = 3; // excluded for diskette 3
    rs.del = 1;
    // Unallocated: files 1, 2, 4 at positions 0, 1, 2; proposal holds positions 0 and 2.
    rs.search.nalloc = 3;
    rs.search.fn = 2;
    rs.search.ch[0] = 0;
    rs.search.ch[1] = 2;
    rs.copies.member_copied[0] = true;
    rs.copies.member_copied[1] = true;
    EXPECT_EQ(driver::accept(rs), 2);
    EXPECT_EQ(states(rs), "13003");
    EXPECT_EQ(rs.del, 0);
}

TEST(Accept, FailedCopyStaysACandidateAndTheCountStaysTrue)
{
    driver::RunState& rs = files_of_units({9, 8}, 20);
    rs.search.nalloc = 2;
    rs.search.fn = 2;
    rs.search.ch[0] = 0;
    rs.search.ch[1] = 1;
    rs.copies.member_copied[0] = true;
    rs.copies.member_copied[1] = false;
    EXPECT_EQ(driver::accept(rs), 1);
    EXPECT_EQ(states(rs), "10");
}

TEST(Accept, EmptyProposalOnlyReleasesExcludedFiles)
{
    driver::RunState& rs = files_of_units({9, 8}, 5);
    rs.dest_d[1] = 1;
    rs.del = 1;
    rs.search.nalloc = 1;
    rs.search.fn = 0;
    EXPECT_EQ(driver::accept(rs), 2);
    EXPECT_EQ(states(rs), "00");
}

} // namespace
