/*
 * Checks that a file's size becomes a count of whole units, rounded up, by running a table of
 * sizes through one assertion that names the failing pair.
 */
#include <gtest/gtest.h>

#include "driver/units.h"

namespace {

struct UnitCase {
    std::uint64_t size;
    std::int64_t unit_bytes;
    std::int64_t units;
};

TEST(UnitCount, CeilingOfSizeOverUnitAndNoneForEmptyFiles)
{
    // 512 and 513 lie on either side of a unit's edge.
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
    for (const UnitCase& c : cases)
        EXPECT_EQ(driver::unit_count(c.size, c.unit_bytes), c.units) << c.size << " bytes in units of " << c.unit_bytes;
}

} // namespace
