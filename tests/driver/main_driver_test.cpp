#include <string>

#include <gtest/gtest.h>

#include "driver/main_driver.h"
#include "tests/support/fake_console.h"
#include "tests/support/run_state_fixture.h"

namespace {

using testing_support::add_file;
using testing_support::FakeConsole;
using testing_support::fresh_run_state;

// Files of the given sizes in 512-byte units, from source 0.
model::RunState& files_of_units(std::initializer_list<int> units, std::int64_t free_units)
{
    model::RunState& rs = fresh_run_state();
    std::strcpy(rs.paths[0], "/d/*");
    for (int u : units)
        add_file(rs, "F", static_cast<std::uint64_t>(u) * 512);
    rs.search.AL = free_units;
    return rs;
}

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

} // namespace
