// The search against the literal steps, on random lists of the shapes that
// make the literal walk slow: few distinct sizes in random numbers, a few
// sizes in many copies, small primes repeated, many equal sizes with a few
// smaller, empty files at the end. Every proposal and every message must be
// the same, with the pre-check in each of its modes, with the memory of
// failed searches emptied at random points, with memory bounds small
// enough that it grows and starts afresh again and again, and with random
// root-directory entries against the literal walk's rule for them.
#include "search/proposal.h"
#include "search/suma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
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

// Four to eight sizes, each with its own share of the files, as lists of a
// few file sizes in many copies have them: rounds on equal entries, loops
// keyed by their run and descents get the most work on these.
List many_copies(std::mt19937& rng, int n)
{
    const int distinct = 4 + static_cast<int>(rng() % 5);
    const int top = 8 + static_cast<int>(rng() % 60);
    List sizes;
    std::vector<int> shares;
    for (int k = 0; k < distinct; ++k) {
        sizes.push_back(1 + static_cast<std::int64_t>(rng() % static_cast<unsigned>(top)));
        shares.push_back(1 + static_cast<int>(rng() % 8));
    }
    std::discrete_distribution<std::size_t> which(shares.begin(), shares.end());
    List list;
    for (int j = 0; j < n; ++j)
        list.push_back(sizes[which(rng)]);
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

struct Shape {
    const char* name;
    List (*make)(std::mt19937&, int);
    int most_entries; // for the literal walk; longer lists of the shape below
    unsigned seed;
};

void PrintTo(const Shape& shape, std::ostream* out)
{
    *out << shape.name;
}

const Shape kShapes[] = {
    {"few_sizes", few_sizes, 28, 8},
    {"many_copies", many_copies, 32, 11},
    {"small_primes", small_primes, 28, 12},
    {"equal_and_smaller", equal_and_smaller, 28, 13},
    {"random", any_small, 28, 14},
};

// The memory's slots at its first record and at its largest: the
// program's, then few enough that it grows often, then so few that it
// starts afresh every dozen records.
struct MemoryBounds {
    std::size_t first_slots;
    std::size_t most_slots;
};
constexpr MemoryBounds kBounds[] = {{0, 0}, {2, 1 << 14}, {4, 32}};
constexpr int kBoundsCount = sizeof kBounds / sizeof kBounds[0];

// One state per memory bounds, kept from list to list as the run keeps its
// one state from rebuild to rebuild.
struct States {
    std::unique_ptr<search::SearchState> st[kBoundsCount];

    States()
    {
        for (int b = 0; b < kBoundsCount; ++b) {
            st[b] = search_test::make_state();
            st[b]->loops.first_slots = kBounds[b].first_slots;
            st[b]->loops.most_slots = kBounds[b].most_slots;
        }
    }

    // Otherwise the small bounds were never reached.
    void expect_grown_and_started_afresh() const
    {
        EXPECT_GT(search::reserved_bytes(st[1]->loops), kBounds[1].first_slots * search::kLoopSlotBytes);
        EXPECT_GT(st[2]->loops.evictions, 0u);
    }
};

struct Drawn {
    List list;
    std::int64_t free_units;
    std::string shape;
    search_test::DirEntries entries; // no limit unless drawn
};

std::int64_t total_of(const List& list)
{
    std::int64_t total = 0;
    for (std::int64_t units : list)
        total += units;
    return total;
}

Drawn draw(std::mt19937& rng, const Shape& shape, int n)
{
    Drawn d{shape.make(rng, n), 0, shape.name, {}};
    if (rng() % 3 == 0) {
        d.list.insert(d.list.end(), 1 + rng() % 6, 0);
        d.shape += " + empty";
    }
    std::sort(d.list.rbegin(), d.list.rend());
    const std::int64_t total = total_of(d.list);
    // Mostly below the total, where the walk has work to do.
    d.free_units = 1 + static_cast<std::int64_t>(rng() % static_cast<unsigned>(total + 3));
    if (rng() % 4 != 0)
        d.free_units = std::max<std::int64_t>(1, total - static_cast<std::int64_t>(rng() % (total / 2 + 2)));
    d.free_units = std::max(d.free_units, d.list.back());
    d.free_units = std::max<std::int64_t>(d.free_units, 1);
    return d;
}

Drawn draw_for_literal(std::mt19937& rng, const Shape& shape)
{
    return draw(rng, shape, 1 + static_cast<int>(rng() % static_cast<unsigned>(shape.most_entries)));
}

// Root-directory entries for a list: mostly one a file, some 2 to 4, now
// and then many (a long name); free from none to more than all of them
// take.
search_test::DirEntries draw_entries(std::mt19937& rng, std::size_t files)
{
    search_test::DirEntries entries{true, {}, 0};
    int total = 0;
    for (std::size_t j = 0; j < files; ++j) {
        const unsigned kind = rng() % 20;
        int taken = 1;
        if (kind >= 19)
            taken = 5 + static_cast<int>(rng() % 40);
        else if (kind >= 13)
            taken = 2 + static_cast<int>(rng() % 3);
        entries.taken.push_back(taken);
        total += taken;
    }
    const unsigned room = rng() % 20;
    if (room < 4) // very few
        entries.free = static_cast<int>(rng() % 4);
    else if (room < 8) // about one a file
        entries.free = static_cast<int>(rng() % (files + 2));
    else if (room < 16)
        entries.free = static_cast<int>(rng() % static_cast<unsigned>(total + 1));
    else // plenty
        entries.free = total + static_cast<int>(rng() % 3);
    return entries;
}

bool has_plenty(const search_test::DirEntries& entries)
{
    int total = 0;
    for (int taken : entries.taken)
        total += taken;
    return entries.free >= total;
}

std::string describe(const Drawn& d)
{
    std::string text = d.shape + " AL=" + std::to_string(d.free_units) + " list";
    for (std::int64_t units : d.list)
        text += " " + std::to_string(units);
    if (d.entries.limited) {
        text += " entries";
        for (int taken : d.entries.taken)
            text += " " + std::to_string(taken);
        text += " free " + std::to_string(d.entries.free);
    }
    return text;
}

// The walk from the first proposal on, as many proposals as `want` holds;
// with `forget_rng` the memory is emptied before a third of the Next
// commands. Returns how often it was emptied.
int walk_as_far(search::SearchState& st, const Drawn& d, std::size_t steps, std::mt19937* forget_rng,
                std::vector<std::string>& seen)
{
    int emptied = 0;
    search_test::load(st, d.list, d.free_units);
    search_test::limit_dir_entries(st, d.entries);
    search::first_proposal(st);
    seen = {search_test::proposal_text(st)};
    while (seen.size() < steps) {
        if (forget_rng != nullptr && (*forget_rng)() % 3 == 0) {
            search::forget_failed_searches(st);
            ++emptied;
        }
        const bool message = search::next_proposal(st);
        seen.push_back(search_test::proposal_text(st, message));
    }
    return emptied;
}

class ShapeTest : public ::testing::TestWithParam<Shape> {};

TEST_P(ShapeTest, WalkEqualsTheLiteralSteps)
{
    const Shape& shape = GetParam();
    std::mt19937 rng(shape.seed);
    States states;
    const Precheck modes[] = {Precheck::lazy, Precheck::off, Precheck::always};
    const int rounds = 750;
    int compared = 0;
    int emptied = 0;
    for (int round = 0; round < rounds; ++round) {
        const Drawn d = draw_for_literal(rng, shape);
        // Through the message and one step beyond.
        const auto want = search_test::literal_walk(d.list, d.free_units, 1, kLiteralNext, kLiteralMoves);
        if (want.empty())
            continue;
        ++compared;
        search::SearchState& st = *states.st[round % kBoundsCount];
        st.precheck = modes[(round / kBoundsCount) % 3];
        std::vector<std::string> seen;
        emptied += walk_as_far(st, d, want.size(), round % 2 == 1 ? &rng : nullptr, seen);
        ASSERT_EQ(seen, want) << describe(d) << " bounds " << round % kBoundsCount;
    }
    // Most lists must have been small enough for the literal walk.
    EXPECT_GT(compared, rounds * 3 / 5);
    EXPECT_GT(emptied, rounds / 3);
    states.expect_grown_and_started_afresh();
}

// The walk with a limit of root-directory entries against the literal walk
// with the same limit; with entries for every file, against the literal
// walk without a limit.
TEST_P(ShapeTest, WalkWithEntriesEqualsTheLiteralSteps)
{
    const Shape& shape = GetParam();
    std::mt19937 rng(shape.seed + 300);
    States states;
    const Precheck modes[] = {Precheck::lazy, Precheck::off, Precheck::always};
    const int rounds = 400;
    int compared = 0;
    int plenty = 0;
    int out_of_entries = 0;
    LiteralWalk::Refusals refusals;
    for (int round = 0; round < rounds; ++round) {
        Drawn d = draw_for_literal(rng, shape);
        d.entries = draw_entries(rng, d.list.size());
        const auto want = search_test::literal_walk(d.list, d.free_units, 1, kLiteralNext, kLiteralMoves, d.entries,
                                                    &refusals);
        if (want.empty())
            continue;
        ++compared;
        if (has_plenty(d.entries)) {
            ++plenty;
            ASSERT_EQ(search_test::literal_walk(d.list, d.free_units, 1, kLiteralNext, kLiteralMoves), want)
                << describe(d);
        }
        if (want.front().find("out of entries") != std::string::npos)
            ++out_of_entries;
        search::SearchState& st = *states.st[round % kBoundsCount];
        st.precheck = modes[(round / kBoundsCount) % 3];
        std::vector<std::string> seen;
        walk_as_far(st, d, want.size(), round % 2 == 1 ? &rng : nullptr, seen);
        ASSERT_EQ(seen, want) << describe(d) << " bounds " << round % kBoundsCount;
    }
    EXPECT_GT(compared, rounds * 3 / 5);
    // Otherwise the rule was not put to the test.
    EXPECT_GT(plenty, rounds / 20);
    EXPECT_GT(out_of_entries, rounds / 50);
    EXPECT_GT(refusals.counts, rounds);
    EXPECT_GT(refusals.combinations, rounds);
    EXPECT_GT(refusals.exchanges, rounds / 10);
}

// The enumerator alone: what it finds, and on failure the arrangement, sum
// and bound it leaves, from every count and many targets of each list.
TEST_P(ShapeTest, EnumeratorEqualsTheLiteralSteps)
{
    const Shape& shape = GetParam();
    std::mt19937 rng(shape.seed + 100);
    States states;
    for (int round = 0; round < 375; ++round) {
        const Drawn d = draw_for_literal(rng, shape);
        search::SearchState& st = *states.st[round % kBoundsCount];
        search_test::load(st, d.list, d.free_units);
        search::forget_list(st);
        LiteralWalk literal(d.list, d.free_units);
        const int n = static_cast<int>(d.list.size());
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
                st.fn = fn;
                st.smax = target;
                st.s = start;
                for (int p = 0; p < fn; ++p)
                    st.ch[p] = p;
                st.ch[fn] = n;
                const std::string what = describe(d) + " fn=" + std::to_string(fn) + " target=" + std::to_string(target);
                ASSERT_EQ(search::suma(st, 0), want) << what;
                ASSERT_EQ(search_test::entries_text(st), literal.entries()) << what;
                ASSERT_EQ(st.s, literal.sum()) << what;
                ASSERT_EQ(st.ch[fn], literal.bound()) << what;
                if (rng() % 8 == 0)
                    search::forget_failed_searches(st);
            }
    }
}

// Lists too long for the literal walk: the search as the program runs it
// against the same search taking every round, with no memory (each of its
// steps is held against the literal ones above). Walks that the plain
// search cannot finish within its budget are drawn again.
// `rounds` lists of the shape drawn from `seed`, with random root-directory
// entries or none; returns how many walks were compared.
int shortcuts_against_every_round(const Shape& shape, unsigned seed, int rounds, bool with_entries)
{
    std::mt19937 rng(seed);
    auto plain = search_test::make_state();
    plain->every_round = true;
    plain->move_budget = 400'000;
    States states;
    int compared = 0;
    for (int round = 0; round < rounds; ++round) {
        Drawn d{shape.make(rng, 40 + static_cast<int>(rng() % 260)), 0, std::string(shape.name) + ", longer", {}};
        if (rng() % 3 == 0)
            d.list.insert(d.list.end(), 1 + rng() % 20, 0);
        std::sort(d.list.rbegin(), d.list.rend());
        const std::int64_t total = total_of(d.list);
        const std::int64_t half = total / 2 + static_cast<std::int64_t>(rng() % static_cast<unsigned>(total / 2 + 1));
        d.free_units = std::max<std::int64_t>(d.list.back() + 1, half);
        if (with_entries)
            d.entries = draw_entries(rng, d.list.size());
        search::SearchState& fast = *states.st[round % kBoundsCount];
        for (search::SearchState* st : {plain.get(), &fast}) {
            search_test::load(*st, d.list, d.free_units);
            search_test::limit_dir_entries(*st, d.entries);
        }
        // The plain search first: a walk it cannot finish is not run.
        search::first_proposal(*plain);
        if (plain->over_budget)
            continue;
        search::first_proposal(fast);
        std::vector<std::string> want{search_test::proposal_text(*plain)};
        std::vector<std::string> seen{search_test::proposal_text(fast)};
        for (int step = 0; step < 60; ++step) {
            if (rng() % 4 == 0)
                search::forget_failed_searches(fast);
            want.push_back(search_test::proposal_text(*plain, search::next_proposal(*plain)));
            if (plain->over_budget)
                break;
            seen.push_back(search_test::proposal_text(fast, search::next_proposal(fast)));
        }
        if (plain->over_budget)
            continue;
        ++compared;
        EXPECT_EQ(seen, want) << describe(d) << " bounds " << round % kBoundsCount;
        if (::testing::Test::HasFailure())
            break;
    }
    return compared;
}

TEST_P(ShapeTest, ShortcutsEqualEveryRoundOnLongerLists)
{
    const int rounds = 500;
    EXPECT_GT(shortcuts_against_every_round(GetParam(), GetParam().seed + 200, rounds, false), rounds / 2);
}

// With entries the walk asks suma for many more pairs of each list, most
// of them found and then refused.
TEST_P(ShapeTest, ShortcutsEqualEveryRoundWithEntries)
{
    const int rounds = 100;
    EXPECT_GT(shortcuts_against_every_round(GetParam(), GetParam().seed + 400, rounds, true), rounds / 4);
}

INSTANTIATE_TEST_SUITE_P(Differential, ShapeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return info.param.name; });

// Walks on which a memory whose round records held past a round that had
// lowered the bound went wrong: a round one entry further right with the
// higher bound found what the stored one had not.
TEST(Differential, RoundsThatLowerTheBoundHoldForTheirOwnEntryOnly)
{
    const Drawn walks[] = {
        {{35, 35, 21, 21, 21, 17, 17, 17, 17, 17, 17, 3, 3, 3, 0, 0, 0}, 232, "next 894", {}},
        {{30, 30, 30, 19, 19, 19, 19, 16, 16, 16, 16, 16, 16, 16, 4, 4, 4, 4, 0, 0}, 196, "next 1379", {}},
    };
    States states;
    for (const Drawn& d : walks) {
        const auto want = search_test::literal_walk(d.list, d.free_units, 1, 100000, search_test::kNoMoveLimit);
        for (int b = 0; b < kBoundsCount; ++b) {
            std::vector<std::string> seen;
            walk_as_far(*states.st[b], d, want.size(), nullptr, seen);
            ASSERT_EQ(seen, want) << describe(d) << " bounds " << b;
        }
    }
}

} // namespace
