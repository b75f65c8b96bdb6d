#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "driver/main_driver.h"
#include "driver/search_indicator.h"
#include "tests/support/fake_console.h"
#include "tests/support/run_state_fixture.h"

namespace {

using testing_support::FakeConsole;
using testing_support::files_of_units;

TEST(Rebuild, SmallestFileOfExactlyTheFreeUnitsFits)
{
    model::RunState& rs = files_of_units({9, 7}, 7);
    FakeConsole console;
    driver::rebuild(rs);
    EXPECT_EQ(console.out.find("Too Big"), std::string::npos);
    EXPECT_EQ(rs.search.fn, 1);
    EXPECT_EQ(rs.search.ch[0], 1);
    EXPECT_EQ(rs.search.s, 7);
}

TEST(Rebuild, SmallestFileOneUnitTooBigGivesTheEmptyProposal)
{
    model::RunState& rs = files_of_units({9, 8}, 7);
    FakeConsole console;
    driver::rebuild(rs);
    EXPECT_NE(console.out.find("***ALL Remaining Files Are Too Big For Destination Diskette #1:"), std::string::npos);
    EXPECT_EQ(rs.search.fn, 0);
    EXPECT_EQ(rs.search.s, 0);
    EXPECT_EQ(rs.search.nalloc, 2);
}

// On a FAT diskette the root's free entries bound the proposal too. When no
// name fits them, or the walk finds no collection that does, the diskette
// gets the empty proposal with a line that says which.
TEST(Rebuild, TooFewRootEntriesGiveTheEmptyProposalWithItsLine)
{
    const std::string long_name(40, 'n'); // three long-name entries and the short one
    struct Case {
        const char* name;
        int free_entries;
        const char* line;
    } const cases[] = {
        {"NoNameFits", 0, "\r\n   The root directory is full: no name fits its 0 free entries."},
        // The first file's five entries refuse the only target's combination;
        // the walk never tries the other file alone.
        {"NoCollectionFound", 1,
         "\r\n   No collection found fits the root directory's 1 free entry."},
    };
    for (const Case& c : cases) {
        model::RunState& rs = testing_support::fresh_run_state();
        std::strcpy(rs.paths[0], "/d/*");
        testing_support::add_file(rs, long_name.c_str(), 3 * 512);
        testing_support::add_file(rs, "A.TXT", 3 * 512);
        rs.search.AL = 3;
        rs.search.has_dir_entry_limit = true;
        rs.search.free_dir_entries = c.free_entries;
        FakeConsole console;
        driver::rebuild(rs);
        EXPECT_EQ(console.out, c.line) << c.name;
        EXPECT_EQ(rs.search.fn, 0) << c.name;
        EXPECT_EQ(rs.search.s, 0) << c.name;
        // Next on it searches nothing again: the walk has ended.
        const std::uint64_t moves = rs.search.moves;
        EXPECT_TRUE(driver::next_proposal_shown(rs.search)) << c.name;
        EXPECT_EQ(rs.search.moves, moves) << c.name;
        EXPECT_EQ(rs.search.fn, 0) << c.name;
    }
}

} // namespace
