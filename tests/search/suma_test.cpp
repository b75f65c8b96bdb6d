// The enumerator from the driver's starting combination 0 .. fn - 1 with
// the bound at nalloc: the combination, sum and bound each case leaves.
#include "search/suma.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/search/search_fixture.h"

namespace {

using search_test::List;

// When found is 0, entries and s are still checked: they show where the enumerator stopped, not a
// combination that meets the target.
struct SumaCase {
    const char* name;
    List list;
    int fn;
    std::int64_t target;
    int found;
    const char* entries;
    std::int64_t s;
    // Final value of ch[fn]. In one_file_falls_below, entry 3 (4 units) drops below target 5, so
    // the file goes back to entry 2 and the bound falls from 5 to 3.
    int bound;
};

// A result of 0 does not prove that no combination exists: in misses_an_existing_combination,
// entries 1,2,5 give 12 + 11 + 1 = 24.
const SumaCase kCases[] = {
    {"first_fit_skips_equal_entry", {5, 4, 3, 3, 2, 1}, 3, 9, 1, "0,2,5", 9, 6},
    {"second_of_two_equal_entries", {7, 5, 5, 3}, 2, 8, 1, "2,3", 8, 4},
    {"misses_an_existing_combination", {13, 12, 11, 9, 7, 1}, 3, 24, 0, "2,3,4", 27, 5},
    {"one_file_at_once", {9, 7, 7, 4, 2}, 1, 9, 1, "0", 9, 5},
    {"one_file_first_equal", {9, 7, 7, 4, 2}, 1, 7, 1, "1", 7, 5},
    {"one_file_falls_below", {9, 7, 7, 4, 2}, 1, 5, 0, "2", 7, 3},
    {"two_files_push_lands", {9, 7, 7, 4, 2}, 2, 11, 1, "0,4", 11, 5},
    {"two_files_rescan", {9, 7, 7, 4, 2}, 2, 13, 1, "0,3", 13, 5},
    {"start_is_exact_two", {6, 5, 4}, 2, 11, 1, "0,1", 11, 3},
    {"start_is_exact_all", {6, 5, 4}, 3, 15, 1, "0,1,2", 15, 3},
    {"landing_uses_saved_entry_of_neighbour", {8, 8, 6, 5, 3, 3, 3}, 4, 23, 0, "1,4,5,6", 17, 7},
    {"later_empty_file", {3, 2, 0, 0}, 2, 3, 1, "0,3", 3, 4},
    {"empty_list", {}, 0, 0, 1, "", 0, 0},
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// raw bytes.
void PrintTo(const SumaCase& c, std::ostream* out)
{
    *out << c.name;
}

class SumaTable : public ::testing::TestWithParam<SumaCase> {};

TEST_P(SumaTable, LeavesCombinationSumAndBound)
{
    const SumaCase& c = GetParam();
    auto st = search_test::make_state();
    search_test::load(*st, c.list, 100);
    st->fn = c.fn;
    st->s = 0;
    for (int p = 0; p < c.fn; ++p) {
        st->ch[p] = p;
        st->s += st->al[p];
    }
    st->ch[c.fn] = st->nalloc;
    // Must follow load(), which sets smax to the 100 free units.
    st->smax = c.target;

    EXPECT_EQ(search::suma(*st, 0), c.found);
    EXPECT_EQ(search_test::entries_text(*st), c.entries);
    EXPECT_EQ(st->s, c.s);
    EXPECT_EQ(st->ch[c.fn], c.bound);
    EXPECT_EQ(st->smax, c.target);
    EXPECT_EQ(st->fn, c.fn);
}

// The names become part of the test names, so they must be unique and without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(EdgeCases, SumaTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SumaCase>& info) { return info.param.name; });

// A call for later positions (as step B5d makes it) leaves the positions
// before i alone, whatever it finds.
TEST(Suma, KeepsPositionsBeforeI)
{
    struct Case {
        std::int64_t target;
        int found;
        const char* entries;
        std::int64_t s;
    };
    // With entry 1 (9 units) fixed, the lowest total is 9 + 4 + 3 = 16, so 15 fails; 2,6,7 would
    // give 15 but needs position 0 to move.
    const Case cases[] = {
        {20, 1, "1,2,7", 20},
        {16, 1, "1,6,7", 16},
        {15, 0, "1,6,7", 16},
    };
    auto st = search_test::make_state();
    search_test::load(*st, {10, 9, 8, 7, 6, 5, 4, 3}, 100);
    for (const Case& c : cases) {
        st->fn = 3;
        st->ch[0] = 1; // fixed
        st->ch[1] = 2;
        st->ch[2] = 3;
        // The bound is set again for each case, as a call can lower it.
        st->ch[3] = 8;
        // Includes the fixed entry's 9 units, because the target covers all three positions.
        st->s = 9 + 8 + 7;
        st->smax = c.target;
        EXPECT_EQ(search::suma(*st, 1), c.found) << c.target;
        EXPECT_EQ(search_test::entries_text(*st), c.entries) << c.target;
        EXPECT_EQ(st->s, c.s) << c.target;
    }
}

} // namespace
