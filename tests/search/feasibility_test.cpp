// The pre-check's table against every subset of small lists, and at the
// size of a full run.
#include "search/feasibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

namespace {

using List = std::vector<std::int64_t>;

// Each test makes one table and builds into it again and again, so anything a later build left
// over from an earlier list would show as a wrong answer.
std::unique_ptr<search::ReachTable> make_table()
{
    return std::make_unique<search::ReachTable>();
}

// reach[c][T]: some c entries add up to exactly T, by trying every subset.
std::vector<std::vector<bool>> every_subset(const List& list, std::int64_t cap)
{
    // The masks run over 2^n subsets, so the list has to stay short: the shift needs n below the
    // width of unsigned, and the callers here pass at most 12 entries, 4096 subsets.
    const int n = static_cast<int>(list.size());
    std::vector<std::vector<bool>> reach(static_cast<std::size_t>(n + 1),
                                         std::vector<bool>(static_cast<std::size_t>(cap + 1)));
    // Mask 0 is the empty subset, which marks reach[0][0]: a sum of 0 with no entries is reachable
    // for every list, the empty one included.
    for (unsigned mask = 0; mask < (1u << n); ++mask) {
        std::int64_t sum = 0;
        int count = 0;
        for (int j = 0; j < n; ++j)
            if (mask & (1u << j)) {
                sum += list[static_cast<std::size_t>(j)];
                ++count;
            }
        // The rows end at cap, so a larger sum has no column and is dropped. An entry above the
        // cap therefore never takes part in a marked subset.
        if (sum <= cap)
            reach[static_cast<std::size_t>(count)][static_cast<std::size_t>(sum)] = true;
    }
    return reach;
}

// Asks one step past each end as well, targets -1 and cap + 1 and counts -1 and n + 1, all of
// which must be answered with false. A failed ASSERT leaves this helper only, not the test that
// called it.
void expect_exact(const search::ReachTable& table, const List& list, std::int64_t cap)
{
    const auto reach = every_subset(list, cap);
    const int n = static_cast<int>(list.size());
    for (std::int64_t target = -1; target <= cap + 1; ++target) {
        bool any = false;
        for (int count = -1; count <= n + 1; ++count) {
            // The range tests come first so that the && stops before reach is indexed with a value
            // outside it.
            const bool want = target >= 0 && target <= cap && count >= 0 && count <= n
                && reach[static_cast<std::size_t>(count)][static_cast<std::size_t>(target)];
            any = any || want;
            ASSERT_EQ(search::reachable(table, target, count), want)
                << "target " << target << " count " << count << " cap " << cap;
        }
        ASSERT_EQ(search::reachable_any(table, target), any) << "target " << target << " cap " << cap;
    }
}

// The first level alone: the sums of any count.
void expect_sums_exact(const search::ReachTable& table, const List& list, std::int64_t cap)
{
    // Folds the rows of all counts into one answer per target. Only reachable_any is asked, since
    // build_any leaves the table not marked as built.
    const auto reach = every_subset(list, cap);
    for (std::int64_t target = -1; target <= cap + 1; ++target) {
        bool want = false;
        for (const auto& row : reach)
            want = want || (target >= 0 && target <= cap && row[static_cast<std::size_t>(target)]);
        ASSERT_EQ(search::reachable_any(table, target), want) << "target " << target << " cap " << cap;
    }
}

TEST(Feasibility, MatchesEverySubsetOfSmallLists)
{
    std::mt19937 rng(20240601);
    auto table = make_table();
    // Caps around word boundaries and entries far above the cap.
    const std::int64_t caps[] = {0, 1, 7, 63, 64, 65, 127, 128, 200, 400};
    for (int round = 0; round < 600; ++round) {
        // From 0 to 12 entries, so the empty list is drawn too.
        const int n = static_cast<int>(rng() % 13);
        // Small counts, large ones, and a few values repeated.
        const std::int64_t repeated[] = {0, 1, 2, 5, 64, 65};
        List list(static_cast<std::size_t>(n));
        for (auto& units : list)
            units = round % 3 == 0   ? static_cast<std::int64_t>(rng() % 13)
                : round % 3 == 1 ? static_cast<std::int64_t>(rng() % 150)
                                 : repeated[rng() % std::size(repeated)];
        std::sort(list.rbegin(), list.rend());
        // The kind of list goes by round % 3 and the cap by round % 10. As 3 and 10 share no
        // factor, every kind meets every cap once in 30 rounds, 20 times in all.
        const std::int64_t cap = caps[static_cast<std::size_t>(round) % std::size(caps)];
        ASSERT_TRUE(search::build(*table, list.data(), n, cap));
        expect_exact(*table, list, cap);
        // Built over the full table of the same list, so the flag checked next was true a moment
        // ago and build_any must have cleared it.
        ASSERT_TRUE(search::build_any(*table, list.data(), n, cap));
        EXPECT_FALSE(table->built);
        expect_sums_exact(*table, list, cap);
    }
}

// Long runs of equal entries and empty files, whose counts the table
// takes in bundles: a threes, b twos and e empty files reach (T, c)
// exactly when T = 3x + 2y and x + y <= c <= x + y + e for some x <= a,
// y <= b.
TEST(Feasibility, LongRunsOfEqualEntriesAndEmptyFiles)
{
    struct Case {
        int threes, twos, empty;
        std::int64_t cap;
    };
    // The first three lists add up to less than their caps (630, 630 and 1209), so nothing is cut
    // off. The fourth has only the sum 0, with any count up to 700. The last adds up to 160
    // against a cap of 127, so the cap does cut.
    const Case cases[] = {
        {10, 300, 0, 650}, {10, 300, 200, 650}, {3, 600, 0, 1300}, {0, 0, 700, 5}, {40, 20, 100, 127},
    };
    auto table = make_table();
    for (const Case& c : cases) {
        // Threes, then twos, then zeros: the list is in descending order without a sort.
        List list(static_cast<std::size_t>(c.threes), 3);
        list.insert(list.end(), static_cast<std::size_t>(c.twos), 2);
        list.insert(list.end(), static_cast<std::size_t>(c.empty), 0);
        const int n = static_cast<int>(list.size());
        std::vector<std::vector<bool>> want(static_cast<std::size_t>(n + 1),
                                            std::vector<bool>(static_cast<std::size_t>(c.cap + 1)));
        // One sum can come with several counts: 6 is two threes or three twos, so without empty
        // files it is reached with counts 2 and 3 but not 4. Each empty file used adds one to the
        // count and nothing to the sum.
        for (int x = 0; x <= c.threes; ++x)
            for (int y = 0; y <= c.twos && 3 * x + 2 * y <= c.cap; ++y)
                for (int z = 0; z <= c.empty; ++z)
                    want[static_cast<std::size_t>(x + y + z)][static_cast<std::size_t>(3 * x + 2 * y)] = true;
        ASSERT_TRUE(search::build(*table, list.data(), n, c.cap));
        for (int count = 0; count <= n; ++count)
            for (std::int64_t target = 0; target <= c.cap; ++target)
                ASSERT_EQ(search::reachable(*table, target, count),
                          want[static_cast<std::size_t>(count)][static_cast<std::size_t>(target)])
                    << c.threes << " threes, " << c.twos << " twos, " << c.empty << " empty: target " << target
                    << " count " << count;
    }
}

TEST(Feasibility, FullRunAtLargestCap)
{
    auto table = make_table();
    List list(1000, 33);
    list[0] = 40000; // larger than any diskette
    ASSERT_TRUE(search::build(*table, list.data(), 1000, 32767));
    // 999 entries of 33: at most 992 of them stay within 32767.
    EXPECT_TRUE(search::reachable(*table, 0, 0));
    EXPECT_TRUE(search::reachable(*table, 33, 1));
    // 33 * 992 is 32736, within the cap; one more entry makes 32769, which is past it.
    EXPECT_TRUE(search::reachable(*table, 33 * 992, 992));
    EXPECT_FALSE(search::reachable(*table, 33 * 993, 993));
    // No entry is empty, so the sum fixes the count: 33 * 991 takes 991 entries and cannot be had
    // with 992.
    EXPECT_FALSE(search::reachable(*table, 33 * 991, 992));
    EXPECT_FALSE(search::reachable(*table, 34, 1));
    // 32767 is 31 more than 32736 and so no multiple of 33.
    EXPECT_FALSE(search::reachable_any(*table, 32767));
    EXPECT_TRUE(search::reachable_any(*table, 32736));
    // One entry does have this size, but the target lies above the cap.
    EXPECT_FALSE(search::reachable(*table, 40000, 1));
}

TEST(Feasibility, RefusesWhatItHasNoRoomFor)
{
    auto table = make_table();
    const List list{3, 2, 1};
    EXPECT_FALSE(search::build(*table, list.data(), 3, search::kReachMaxCap + 1));
    EXPECT_FALSE(table->built);
    EXPECT_FALSE(search::build(*table, list.data(), 3, -1));
    const List negative{3, -1};
    EXPECT_FALSE(search::build(*table, negative.data(), 2, 10));
    // The table that turned down the earlier calls still takes a valid list.
    EXPECT_TRUE(search::build(*table, list.data(), 3, 10));
    EXPECT_TRUE(table->built);
}

} // namespace
