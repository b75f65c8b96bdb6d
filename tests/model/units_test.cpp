/*
 * Checks how many allocation units a file takes: its size divided by the unit size, rounded up.
 * One run state serves all rows, as file 0's size and the unit size are set anew for each.
 */
#include <gtest/gtest.h>

#include "model/run_state.h"
#include "tests/support/run_state_fixture.h"

namespace {

struct UnitCase {
    std::uint64_t size;
    std::int64_t unit_bytes;
    std::int64_t units;
};

// 512 bytes fill one unit, and one byte more begins a second. An empty file takes none.
TEST(UnitCount, CeilingOfSizeOverUnitAndNoneForEmptyFiles)
{
    const UnitCase cases[] = {
        {0, 512, 0},
        {1, 512, 1},
        {512, 512, 1},
        {513, 512, 2},
        {700, 512, 2},
        {2000, 1024, 2},
        {0, 1024, 0},
        {5'000'000'000ULL, 512, 9'765'625}, // beyond 32 bits
        {UINT64_MAX, 1, static_cast<std::int64_t>(UINT64_MAX)},
    };
    model::RunState& rs = testing_support::fresh_run_state();
    for (const UnitCase& c : cases) {
        rs.size[0] = c.size;
        rs.AU_SIZE = c.unit_bytes;
        EXPECT_EQ(model::file_units(rs, 0), c.units) << c.size << " bytes in units of " << c.unit_bytes;
    }
}

} // namespace
