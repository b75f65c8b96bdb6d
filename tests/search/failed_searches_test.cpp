// The memory of failed searches: what a record is found for, how records
// join, that growing keeps them all, that a full memory at its largest
// starts afresh and counts what it gave up, that emptying it holds however
// often it is done, and that a zeroed or copied handle starts empty.
#include "search/failed_searches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

namespace {

using search::DescentKey;
using search::FailedSearches;
using search::LoopKey;
using search::LoopRecord;
using search::LoopValue;

FailedSearches small_memory(std::size_t first_slots, std::size_t most_slots)
{
    FailedSearches memory{};
    memory.first_slots = first_slots;
    memory.most_slots = most_slots;
    return memory;
}

const LoopKey kKey{12, 40, 700, 9};
const LoopRecord kRecord{14, 17, 38, {30, false}, {1, true}};

struct RecallCase {
    const char* name;
    LoopKey key;
    int t;
    bool found;
};

void PrintTo(const RecallCase& c, std::ostream* out)
{
    *out << c.name;
}

const RecallCase kRecalls[] = {
    {"lowest_t", kKey, 14, true},
    {"inside", kKey, 16, true},
    {"highest_t", kKey, 17, true},
    {"below", kKey, 13, false},
    {"above", kKey, 18, false},
    {"other_run", {13, 40, 700, 9}, 15, false},
    {"other_bound", {12, 41, 700, 9}, 15, false},
    {"other_target", {12, 40, 701, 9}, 15, false},
    {"other_count", {12, 40, 700, 8}, 15, false},
};

class RecallTable : public ::testing::TestWithParam<RecallCase> {};

TEST_P(RecallTable, FoundForItsKeyAndRangeOnly)
{
    const RecallCase& c = GetParam();
    FailedSearches memory{};
    search::remember(memory, kKey, kRecord);
    LoopRecord got{};
    ASSERT_EQ(search::recall(memory, c.key, c.t, got), c.found);
    if (!c.found)
        return;
    EXPECT_EQ(got.bound_left, 38);
    EXPECT_EQ(got.entry.at(c.t), 30);     // fixed
    EXPECT_EQ(got.t_out.at(c.t), c.t + 1); // counted from t
}

INSTANTIATE_TEST_SUITE_P(LoopMemory, RecallTable, ::testing::ValuesIn(kRecalls),
                         [](const ::testing::TestParamInfo<RecallCase>& info) { return info.param.name; });

struct JoinCase {
    const char* name;
    LoopRecord added;
    int t_lo; // of the record held afterwards
    int t_hi;
    int bound_left;
};

void PrintTo(const JoinCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each added to kRecord (rounds 14 .. 17).
const JoinCase kJoins[] = {
    {"overlapping_below", {10, 15, 38, {30, false}, {1, true}}, 10, 17, 38},
    {"touching_above", {18, 20, 38, {30, false}, {1, true}}, 14, 20, 38},
    {"inside", {15, 16, 38, {30, false}, {1, true}}, 14, 17, 38},
    {"apart", {19, 20, 38, {30, false}, {1, true}}, 19, 20, 38},
    {"other_bound_left", {15, 20, 37, {30, false}, {1, true}}, 15, 20, 37},
    {"other_entry", {15, 20, 38, {31, false}, {1, true}}, 15, 20, 38},
    {"entry_counted_from_t", {15, 20, 38, {30, true}, {1, true}}, 15, 20, 38},
    {"t_fixed", {15, 20, 38, {30, false}, {1, false}}, 15, 20, 38},
};

class JoinTable : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinTable, WidensOnlyWhenTheyMeetAndLeaveAlike)
{
    const JoinCase& c = GetParam();
    FailedSearches memory{};
    search::remember(memory, kKey, kRecord);
    search::remember(memory, kKey, c.added);
    for (int t = 8; t <= 22; ++t) {
        LoopRecord got{};
        const bool inside = c.t_lo <= t && t <= c.t_hi;
        ASSERT_EQ(search::recall(memory, kKey, t, got), inside) << "t " << t;
        if (inside) {
            EXPECT_EQ(got.bound_left, c.bound_left);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LoopMemory, JoinTable, ::testing::ValuesIn(kJoins),
                         [](const ::testing::TestParamInfo<JoinCase>& info) { return info.param.name; });

// A descent [lo, hi] takes a landing at t in (lo, hi] down to lo; one that
// only touches another's end joins it, one beside it does not (its upper
// end is not known to lead down).
TEST(DescentMemory, JoinsOnlyDescentsThatShareALanding)
{
    struct Case {
        int lo;
        int hi;
        int want_lo;
        int want_hi;
    };
    const Case cases[] = {
        {20, 25, 10, 25}, // shares 20
        {21, 25, 21, 25}, // beside: replaces
        {5, 12, 5, 20},   // overlaps below
        {12, 18, 10, 20}, // inside
    };
    const DescentKey key{300, 120, 5000};
    for (const Case& c : cases) {
        FailedSearches memory{};
        search::remember_descent(memory, key, 10, 20);
        search::remember_descent(memory, key, c.lo, c.hi);
        int lo = 0;
        int hi = 0;
        ASSERT_TRUE(search::recall_descent(memory, key, lo, hi)) << c.lo << ".." << c.hi;
        EXPECT_EQ(lo, c.want_lo) << c.lo << ".." << c.hi;
        EXPECT_EQ(hi, c.want_hi) << c.lo << ".." << c.hi;
        EXPECT_FALSE(search::recall_descent(memory, {301, 120, 5000}, lo, hi));
        EXPECT_FALSE(search::recall_descent(memory, {300, 121, 5000}, lo, hi));
        EXPECT_FALSE(search::recall_descent(memory, {300, 120, 5001}, lo, hi));
    }
}

// Loops and descents with the same numbers are different keys.
TEST(FailedSearchesMemory, LoopsAndDescentsDoNotMeet)
{
    FailedSearches memory{};
    // The same fields in the same places but for the kind.
    search::remember_descent(memory, {40, 700, 12}, 3, 9);
    LoopRecord got{};
    EXPECT_FALSE(search::recall(memory, {40, 700, 0, 12}, 5, got));
    search::remember(memory, {0, 0, 0, 0}, kRecord);
    int lo = 0;
    int hi = 0;
    EXPECT_FALSE(search::recall_descent(memory, {0, 0, 0}, lo, hi));
}

LoopKey numbered_key(int n)
{
    return {n % 1000, (n / 1000) % 1000, 100 + n / 1000000, 7};
}

bool holds(FailedSearches& memory, int n)
{
    LoopRecord got{};
    return search::recall(memory, numbered_key(n), kRecord.t_lo, got) && got.bound_left == kRecord.bound_left;
}

TEST(FailedSearchesMemory, KeepsEveryRecordWhileItGrows)
{
    FailedSearches memory = small_memory(2, 1 << 16);
    const int records = 20000;
    for (int n = 0; n < records; ++n)
        search::remember(memory, numbered_key(n), kRecord);
    for (int n = 0; n < records; ++n)
        ASSERT_TRUE(holds(memory, n)) << n;
    EXPECT_EQ(memory.evictions, 0u);
    // Doubled at half load: twice the records at least, four times at most.
    EXPECT_GE(search::reserved_bytes(memory), 2u * records * search::kLoopSlotBytes);
    EXPECT_LE(search::reserved_bytes(memory), 4u * records * search::kLoopSlotBytes);
}

TEST(FailedSearchesMemory, StartsAfreshWhenHalfFullAtItsLargest)
{
    FailedSearches memory = small_memory(4, 32);
    for (int n = 0; n < 16; ++n)
        search::remember(memory, numbered_key(n), kRecord);
    for (int n = 0; n < 16; ++n)
        ASSERT_TRUE(holds(memory, n)) << n;
    EXPECT_EQ(search::reserved_bytes(memory), 32u * search::kLoopSlotBytes);

    search::remember(memory, numbered_key(16), kRecord);
    EXPECT_EQ(memory.evictions, 16u);
    EXPECT_TRUE(holds(memory, 16));
    for (int n = 0; n < 16; ++n)
        EXPECT_FALSE(holds(memory, n)) << n;
}

// The memory marks its records with a count of emptyings that wraps round:
// however often it is emptied, no old record comes back, and what is
// stored after an emptying is found.
TEST(FailedSearchesMemory, EmptiedHoweverOftenNothingOldComesBack)
{
    FailedSearches memory = small_memory(64, 64);
    search::remember(memory, numbered_key(1), kRecord);
    ASSERT_TRUE(holds(memory, 1));
    for (int k = 1; k <= 20000; ++k) {
        search::forget_all(memory);
        search::remember(memory, numbered_key(2 + k % 2), kRecord);
        ASSERT_FALSE(holds(memory, 1)) << "after " << k;
        ASSERT_FALSE(holds(memory, 3 - k % 2)) << "after " << k;
        ASSERT_TRUE(holds(memory, 2 + k % 2)) << "after " << k;
    }
}

// A handle zeroed as a plain value, or copied, starts empty and does not
// share its slots with the handle it was copied from.
TEST(FailedSearchesMemory, ZeroedOrCopiedHandleStartsEmpty)
{
    FailedSearches memory{};
    search::remember(memory, numbered_key(1), kRecord);
    std::memset(&memory, 0, sizeof memory);
    EXPECT_FALSE(holds(memory, 1));
    search::remember(memory, numbered_key(2), kRecord);
    EXPECT_TRUE(holds(memory, 2));
    EXPECT_FALSE(holds(memory, 1));

    FailedSearches copy = memory;
    EXPECT_FALSE(holds(copy, 2));
    search::remember(copy, numbered_key(3), kRecord);
    EXPECT_TRUE(holds(copy, 3));
    EXPECT_FALSE(holds(memory, 3));
    EXPECT_TRUE(holds(memory, 2));
}

TEST(FailedSearchesMemory, KeysBeyondTheirFieldsAreNeitherStoredNorFound)
{
    const LoopKey keys[] = {
        {1024, 40, 700, 9},
        {12, 1024, 700, 9},
        {12, 40, 700, 1024},
        {12, 40, 1 << 20, 9},
        {12, 40, -1, 9},
        {-1, 40, 700, 9},
    };
    for (const LoopKey& key : keys) {
        FailedSearches memory{};
        search::remember(memory, key, kRecord);
        LoopRecord got{};
        EXPECT_FALSE(search::recall(memory, key, kRecord.t_lo, got)) << key.run << " " << key.target;
        // Nor does it stand for the key its fields would wrap to.
        EXPECT_FALSE(search::recall(memory, {key.run & 1023, key.bound & 1023, key.target & ((1 << 20) - 1),
                                             key.count & 1023},
                                    kRecord.t_lo, got));
    }
    FailedSearches memory{};
    search::remember_descent(memory, {300, 120, std::int64_t{1} << 30}, 3, 9);
    int lo = 0;
    int hi = 0;
    EXPECT_FALSE(search::recall_descent(memory, {300, 120, std::int64_t{1} << 30}, lo, hi));
    EXPECT_FALSE(search::recall_descent(memory, {300, 120, 0}, lo, hi));
}

} // namespace
