#include <string>

#include <gtest/gtest.h>

#include "driver/main_driver.h"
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

} // namespace
