// The search against the literal steps, on random lists of the shapes that
// make the literal walk slow: few distinct sizes in random numbers, small
// primes repeated, many equal sizes with a few smaller, empty files at the
// end. Every proposal and every message must be the same, with the
// pre-check in each of its modes and with the memory of failed searches
// emptied at random points.
#include "search/proposal.h"
#include "search/suma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/search/literal_walk.h"
#include "tests/search/search_fixture.h"

namespace {

using search::Precheck;
using search_test::List;
using search_test::LiteralWalk;

constexpr std::uint64_t kLiteralMoves = 3'000'000; // per walk; longer lists are drawn again
constexpr int kLiteralNext = 5000; // Next commands per walk at most

List few_sizes(std::mt19937& rng, int n)
{
    const int distinct = 2 + static_cast<int>(rng() % 5); // 2 .. 6
    const int top = 3 + static_cast<int>(rng() % 60);
    List sizes;
    for (int k = 0; k < distinct; ++k)
        sizes.push_back(1 + static_cast<std::int64_t>(rng() % static_cast<unsigned>(top)));
    List list;
    for (int j = 0; j < n; ++j)
        list.push_back(sizes[rng() % sizes.size()]);
    return list;
}

List small_primes(std::mt19937& rng, int n)
{
    const std::int64_t primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29};
    const int kinds = 2 + static_cast<int>(rng() % 9);
    List list;
    for (int j = 0; j < n; ++j)
        list.push_back(primes[rng() % static_cast<unsigned>(kinds)]);
    return list;
}

List equal_and_smaller(std::mt19937& rng, int n)
{
    const std::int64_t big = 4 + static_cast<std::int64_t>(rng() % 80);
    const int smaller = 1 + static_cast<int>(rng() % 4);
    List list(static_cast<std::size_t>(std::max(1, n - smaller)), big);
    for (int j = 0; j < smaller; ++j)
        list.push_back(1 + static_cast<std::int64_t>(rng() % static_cast<unsigned>(big)));
    return list;
}

List any_small(std::mt19937& rng, int n)
{
    List list;
    for (int j = 0; j < n; ++j)
        list.push_back(static_cast<std::int64_t>(rng() % 40));
    return list;
}

struct Drawn {
    List list;
    std::int64_t free_units;
    std::string shape;
};

Drawn draw(std::mt19937& rng, int round)
{
    const int n = 1 + static_cast<int>(rng() % 28);
    Drawn d;
    switch (round % 4) {
    case 0:
        d = {few_sizes(rng, n), 0, "few sizes"};
        break;
    case 1:
        d = {small_primes(rng, n), 0, "small primes"};
        break;
    case 2:
        d = {equal_and_smaller(rng, n), 0, "equal and smaller"};
        break;
    default:
        d = {any_small(rng, n), 0, "random"};
        break;
    }
    if (rng() % 3 == 0) {
        d.list.insert(d.list.end(), 1 + rng() % 6, 0);
        d.shape += " + empty";
    }
    std::sort(d.list.rbegin(), d.list.rend());
    std::int64_t total = 0;
    for (std::int64_t units : d.list)
        total += units;
    // Mostly below the total, where the walk has work to do.
    d.free_units = 1 + static_cast<std::int64_t>(rng() % static_cast<unsigned>(total + 3));
    if (rng() % 4 != 0)
        d.free_units = std::max<std::int64_t>(1, total - static_cast<std::int64_t>(rng() % (total / 2 + 2)));
    d.free_units = std::max(d.free_units, d.list.back());
    d.free_units = std::max<std::int64_t>(d.free_units, 1);
    return d;
}

std::string describe(const Drawn& d)
{
    std::string text = d.shape + " AL=" + std::to_string(d.free_units) + " list";
    for (std::int64_t units : d.list)
        text += " " + std::to_string(units);
    return text;
}

TEST(Differential, WalkEqualsTheLiteralSteps)
{
    std::mt19937 rng(8);
    // One state for all lists, as the run keeps it from rebuild to rebuild.
    auto st = search_test::make_state();
    const Precheck modes[] = {Precheck::lazy, Precheck::off, Precheck::always};
    int compared = 0;
    int emptied = 0;
    for (int round = 0; round < 3000; ++round) {
        const Drawn d = draw(rng, round);
        // Through the message and one step beyond.
        const auto want = search_test::literal_walk(d.list, d.free_units, 1, kLiteralNext, kLiteralMoves);
        if (want.empty())
            continue;
        ++compared;
        st->precheck = modes[round % 3];
        const bool empty_at_random = round % 2 == 1;
        search_test::load(*st, d.list, d.free_units);
        search::first_proposal(*st);
        std::vector<std::string> seen{search_test::proposal_text(*st)};
        while (seen.size() < want.size()) {
            if (empty_at_random && rng() % 3 == 0) {
                search::forget_failed_searches(*st);
                ++emptied;
            }
            const bool message = search::next_proposal(*st);
            seen.push_back(search_test::proposal_text(*st, message));
        }
        ASSERT_EQ(seen, want) << describe(d);
    }
    // Most lists must have been small enough for the literal walk.
    EXPECT_GT(compared, 2500);
    EXPECT_GT(emptied, 1000);
}

// Lists too long for the literal walk: the search as the program runs it
// against the same search taking every round, with no memory of loops (each
// of its steps is held against the literal ones above). Walks that the
// plain search cannot finish within its budget are drawn again.
TEST(Differential, ShortcutsEqualEveryRoundOnLongerLists)
{
    std::mt19937 rng(10);
    auto plain = search_test::make_state();
    plain->every_round = true;
    plain->move_budget = 400'000;
    auto fast = search_test::make_state();
    int compared = 0;
    for (int round = 0; round < 1500; ++round) {
        const int n = 40 + static_cast<int>(rng() % 260);
        List list = round % 3 == 0 ? few_sizes(rng, n)
            : round % 3 == 1       ? small_primes(rng, n)
                                   : equal_and_smaller(rng, n);
        if (rng() % 3 == 0)
            list.insert(list.end(), 1 + rng() % 20, 0);
        std::sort(list.rbegin(), list.rend());
        std::int64_t total = 0;
        for (std::int64_t units : list)
            total += units;
        const std::int64_t half = total / 2 + static_cast<std::int64_t>(rng() % static_cast<unsigned>(total / 2 + 1));
        const std::int64_t free_units = std::max<std::int64_t>(list.back() + 1, half);
        const Drawn d{list, free_units, "longer"};
        search_test::load(*plain, list, free_units);
        search_test::load(*fast, list, free_units);
        search::first_proposal(*plain);
        search::first_proposal(*fast);
        std::vector<std::string> want{search_test::proposal_text(*plain)};
        std::vector<std::string> seen{search_test::proposal_text(*fast)};
        for (int step = 0; step < 60 && !plain->over_budget; ++step) {
            if (rng() % 4 == 0)
                search::forget_failed_searches(*fast);
            want.push_back(search_test::proposal_text(*plain, search::next_proposal(*plain)));
            seen.push_back(search_test::proposal_text(*fast, search::next_proposal(*fast)));
        }
        if (plain->over_budget)
            continue;
        ++compared;
        ASSERT_EQ(seen, want) << describe(d);
    }
    EXPECT_GT(compared, 1000);
}

// The enumerator alone: what it finds, and on failure the arrangement, sum
// and bound it leaves, from every count and many targets of each list.
TEST(Differential, EnumeratorEqualsTheLiteralSteps)
{
    std::mt19937 rng(9);
    auto st = search_test::make_state();
    for (int round = 0; round < 1500; ++round) {
        const Drawn d = draw(rng, round);
        search_test::load(*st, d.list, d.free_units);
        search::forget_list(*st);
        LiteralWalk literal(d.list, d.free_units);
        const int n = static_cast<int>(d.list.size());
        std::int64_t total = 0;
        for (std::int64_t units : d.list)
            total += units;
        for (int fn = 1; fn <= n; ++fn)
            for (int pick = 0; pick < 6; ++pick) {
                std::int64_t start = 0;
                for (int p = 0; p < fn; ++p)
                    start += d.list[static_cast<std::size_t>(p)];
                const std::int64_t target = static_cast<std::int64_t>(rng() % static_cast<unsigned>(start + 1));
                literal.limit_moves(kLiteralMoves);
                int want = 0;
                try {
                    want = literal.enumerate(fn, target);
                } catch (const LiteralWalk::TooLong&) {
                    continue;
                }
                st->fn = fn;
                st->smax = target;
                st->s = start;
                for (int p = 0; p < fn; ++p)
                    st->ch[p] = p;
                st->ch[fn] = n;
                const std::string what = describe(d) + " fn=" + std::to_string(fn) + " target=" + std::to_string(target);
                ASSERT_EQ(search::suma(*st, 0), want) << what;
                ASSERT_EQ(search_test::entries_text(*st), literal.entries()) << what;
                ASSERT_EQ(st->s, literal.sum()) << what;
                ASSERT_EQ(st->ch[fn], literal.bound()) << what;
                if (rng() % 8 == 0)
                    search::forget_failed_searches(*st);
            }
        (void)total;
    }
}

} // namespace
