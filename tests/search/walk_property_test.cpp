// The walk in each pre-check mode against the literal walk on random
// lists, also with root-directory entries, the move budget, and lists of a
// full run.
#include "search/proposal.h"
#include "search/suma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/search/literal_walk.h"
#include "tests/search/search_fixture.h"

namespace {

using search::Precheck;
using search_test::List;

// A state with the pre-check off, `list` loaded for `free_units`.
std::unique_ptr<search::SearchState> unchecked_state(const List& list, std::int64_t free_units)
{
    auto st = search_test::make_state();
    st->precheck = Precheck::off;
    search_test::load(*st, list, free_units);
    return st;
}

// The root-directory entries that the proposal's files take.
std::int64_t entries_taken(const search::SearchState& st)
{
    std::int64_t taken = 0;
    for (int p = 0; p < st.fn; ++p)
        taken += st.dir_entries[st.ch[p]];
    return taken;
}

// Every proposal the driver hands to the menu.
void expect_proposal_valid(const search::SearchState& st)
{
    ASSERT_GE(st.fn, 0);
    ASSERT_LE(st.fn, st.nalloc);
    std::int64_t sum = 0;
    for (int p = 0; p < st.fn; ++p) {
        ASSERT_LT(st.ch[p], st.nalloc);
        if (p > 0) {
            ASSERT_LT(st.ch[p - 1], st.ch[p]);
        } else {
            ASSERT_GE(st.ch[p], 0);
        }
        sum += st.al[st.ch[p]];
    }
    ASSERT_EQ(sum, st.s);
    ASSERT_EQ(st.s, st.smax);
    ASSERT_LE(st.smax, st.AL);
    if (st.has_dir_entry_limit) {
        ASSERT_LE(entries_taken(st), st.free_dir_entries);
    }
    if (st.out_of_dir_entries) {
        ASSERT_EQ(st.fn, 0);
    }
}

// The first proposal and the Next commands up to and including the one
// that ends the walk (the first proposal again), as text.
std::vector<std::string> whole_walk(search::SearchState& st, const List& list, std::int64_t free_units,
                                    const search_test::DirEntries& entries = {})
{
    search_test::load(st, list, free_units);
    search_test::limit_dir_entries(st, entries);
    search::first_proposal(st);
    expect_proposal_valid(st);
    std::vector<std::string> walk{search_test::proposal_text(st)};
    for (int step = 0; step < 100000; ++step) {
        const bool message = search::next_proposal(st);
        expect_proposal_valid(st);
        walk.push_back(search_test::proposal_text(st, message));
        if (message)
            break;
    }
    return walk;
}

TEST(WalkProperty, PrecheckNeverChangesAProposal)
{
    std::mt19937 rng(7);
    // One state per mode, kept from list to list, as the run keeps its one
    // state from rebuild to rebuild.
    auto off = search_test::make_state();
    auto lazy = search_test::make_state();
    auto always = search_test::make_state();
    off->precheck = Precheck::off;
    lazy->precheck = Precheck::lazy;
    always->precheck = Precheck::always;
    int rows_built = 0; // walks on which the lazy pre-check got that far
    int sums_only = 0;
    for (int round = 0; round < 4000; ++round) {
        const int n = static_cast<int>(rng() % 15);
        List list(static_cast<std::size_t>(n));
        std::int64_t total = 0;
        for (auto& units : list) {
            units = static_cast<std::int64_t>(rng() % 13);
            total += units;
        }
        std::sort(list.rbegin(), list.rend());
        std::int64_t free_units = 1 + static_cast<std::int64_t>(rng() % static_cast<unsigned>(total + 6));
        if (n > 0)
            free_units = std::max(free_units, list.back());
        free_units = std::max<std::int64_t>(free_units, 1);

        // Through its message, as whole_walk() gives it.
        const auto want = search_test::literal_walk(list, free_units, 0, 100000, search_test::kNoMoveLimit);
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(want.back().substr(1), want.front()) << "round " << round;
        ASSERT_EQ(want.back()[0], '!') << "round " << round;
        EXPECT_EQ(whole_walk(*off, list, free_units), want) << "round " << round;
        EXPECT_EQ(whole_walk(*always, list, free_units), want) << "round " << round;
        EXPECT_EQ(whole_walk(*lazy, list, free_units), want) << "round " << round;
        if (lazy->reach.built)
            ++rows_built;
        else if (lazy->reach.any_built)
            ++sums_only;
        ASSERT_FALSE(HasFailure()) << "round " << round;
    }
    // Otherwise the lazy walks above did not use the pre-check.
    EXPECT_GT(rows_built, 0);
    EXPECT_GT(sums_only, 0);
}

// With root-directory entries every proposal fits them as well as the
// units, the walk is the literal one in every mode, and it ends with the
// message and its first proposal again (or the empty one again).
TEST(WalkProperty, EveryProposalFitsTheEntries)
{
    std::mt19937 rng(17);
    auto off = search_test::make_state();
    auto lazy = search_test::make_state();
    auto always = search_test::make_state();
    off->precheck = Precheck::off;
    lazy->precheck = Precheck::lazy;
    always->precheck = Precheck::always;
    int refused = 0; // walks whose first proposal differs from the one without a limit
    for (int round = 0; round < 1500; ++round) {
        const int n = static_cast<int>(rng() % 13);
        List list(static_cast<std::size_t>(n));
        std::int64_t total = 0;
        for (auto& units : list) {
            units = static_cast<std::int64_t>(rng() % 13);
            total += units;
        }
        std::sort(list.rbegin(), list.rend());
        std::int64_t free_units = 1 + static_cast<std::int64_t>(rng() % static_cast<unsigned>(total + 6));
        if (n > 0)
            free_units = std::max(free_units, list.back());
        search_test::DirEntries entries{true, {}, static_cast<int>(rng() % static_cast<unsigned>(2 * n + 2))};
        for (int j = 0; j < n; ++j)
            entries.taken.push_back(rng() % 4 == 0 ? 2 + static_cast<int>(rng() % 3) : 1);

        const auto want = search_test::literal_walk(list, free_units, 0, 100000, search_test::kNoMoveLimit, entries);
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(want.back(), "!" + want.front()) << "round " << round;
        EXPECT_EQ(whole_walk(*off, list, free_units, entries), want) << "round " << round;
        EXPECT_EQ(whole_walk(*always, list, free_units, entries), want) << "round " << round;
        EXPECT_EQ(whole_walk(*lazy, list, free_units, entries), want) << "round " << round;
        if (want.front() != search_test::literal_walk(list, free_units, 0, 0, search_test::kNoMoveLimit).front())
            ++refused;
        ASSERT_FALSE(HasFailure()) << "round " << round;
    }
    // Otherwise the entries seldom mattered.
    EXPECT_GT(refused, 300);
}

// Distinct even counts with an odd AL: every count fails at the top target,
// the literal enumerations run long, and the pre-check skips them.
List even_counts(int n)
{
    List list;
    for (int j = 0; j < n; ++j)
        list.push_back(2 * (3 * n - 2 * j));
    return list;
}

TEST(MoveBudget, StopsTheWalkWithoutPrecheckOnly)
{
    const List list = even_counts(40);
    auto unchecked = unchecked_state(list, 713);
    unchecked->move_budget = 1000;
    search::first_proposal(*unchecked);
    EXPECT_TRUE(unchecked->over_budget);
    EXPECT_EQ(unchecked->fn, 0);
    EXPECT_EQ(unchecked->s, 0);

    auto lazy = search_test::make_state();
    lazy->move_budget = 1000;
    search_test::load(*lazy, list, 713);
    search::first_proposal(*lazy);
    EXPECT_FALSE(lazy->over_budget);
    EXPECT_TRUE(lazy->reach.any_built);
    EXPECT_EQ(lazy->smax, 712);
    expect_proposal_valid(*lazy);

    // Without a budget the walk without the pre-check comes to the same
    // proposal.
    unchecked->move_budget = 0;
    unchecked->moves = 0;
    search_test::load(*unchecked, list, 713);
    search::first_proposal(*unchecked);
    EXPECT_FALSE(unchecked->over_budget);
    EXPECT_GT(unchecked->moves, 1000u);
    EXPECT_EQ(search_test::proposal_text(*unchecked), search_test::proposal_text(*lazy));
}

// Ordinary lists whose greedy start already fits never build the table.
TEST(LazyPrecheck, NotBuiltWhenTheGreedyStartFits)
{
    auto st = search_test::make_state();
    List list(1000);
    for (int j = 0; j < 1000; ++j)
        list[static_cast<std::size_t>(j)] = 400 - (j * 400) / 1000;
    search_test::load(*st, list, 32767);
    search::first_proposal(*st);
    expect_proposal_valid(*st);
    EXPECT_EQ(st->smax, 32767);
    EXPECT_FALSE(st->reach.built);
}

// 1000 entries with combinations of nearly 1000 files: the enumerator's
// loops over every position, and the walk, at the full size.
TEST(FullSize, ThousandEntriesWithNearlyAllInTheCombination)
{
    List list(1000, 2);
    for (int j = 0; j < 10; ++j)
        list[static_cast<std::size_t>(j)] = 3;
    for (Precheck mode : {Precheck::off, Precheck::always}) {
        auto st = search_test::make_state();
        st->precheck = mode;
        // 2010 units in all; 2009 would need an odd number of 3s and more
        // 2s than there are, so the first proposal is 2008 with 999 files.
        search_test::load(*st, list, 2009);
        search::first_proposal(*st);
        expect_proposal_valid(*st);
        EXPECT_EQ(st->smax, 2008);
        EXPECT_EQ(st->fn, 999);
        for (int k = 0; k < 20; ++k) {
            search::next_proposal(*st);
            expect_proposal_valid(*st);
            EXPECT_GE(st->fn, 990);
        }
    }
}

TEST(FullSize, EnumeratorOnNearlyAThousandPositions)
{
    auto st = search_test::make_state();
    List list(1000);
    for (int j = 0; j < 1000; ++j)
        list[static_cast<std::size_t>(j)] = 2000 - j;
    search_test::load(*st, list, 0);
    for (int fn : {998, 999}) {
        st->fn = fn;
        st->s = 0;
        for (int p = 0; p < fn; ++p) {
            st->ch[p] = p;
            st->s += st->al[p];
        }
        st->ch[fn] = 1000;
        // Leaving out entries 0 and 1 (998 files) or entry 0 (999 files) is
        // the only way to the lowest total.
        std::int64_t lowest = 0;
        for (int j = 1000 - fn; j < 1000; ++j)
            lowest += list[static_cast<std::size_t>(j)];
        st->smax = lowest;
        EXPECT_EQ(search::suma(*st, 0), 1) << fn;
        EXPECT_EQ(st->s, lowest) << fn;
        EXPECT_EQ(st->ch[0], 1000 - fn) << fn;
        EXPECT_EQ(st->ch[fn - 1], 999) << fn;
    }
}

// The deepest recursion that 64-bit sums allow: 60 entries each larger
// than all later ones together, so that the target's one combination of
// them sends every activation one position further (31 deep), then 940
// empty files to fill up 968 positions.
TEST(FullSize, DeepRecursionWithNearlyAThousandPositions)
{
    auto st = search_test::make_state();
    List list;
    for (int j = 0; j < 60; ++j)
        list.push_back(std::int64_t{1} << (61 - j));
    list.insert(list.end(), 940, 0);
    search_test::load(*st, list, 0);
    const int fn = 968;
    std::int64_t target = 0;
    for (int j = 1; j < 60; j += 2)
        target += list[static_cast<std::size_t>(j)];
    st->fn = fn;
    st->s = 0;
    for (int p = 0; p < fn; ++p) {
        st->ch[p] = p;
        st->s += st->al[p];
    }
    st->ch[fn] = st->nalloc;
    st->smax = target;

    ASSERT_EQ(search::suma(*st, 0), 1);
    EXPECT_EQ(st->s, target);
    std::vector<int> large;
    for (int p = 0; p < fn; ++p) {
        if (p > 0) {
            ASSERT_LT(st->ch[p - 1], st->ch[p]);
        }
        if (st->ch[p] < 60)
            large.push_back(st->ch[p]);
    }
    ASSERT_LT(st->ch[fn - 1], 1000);
    std::vector<int> odd;
    for (int j = 1; j < 60; j += 2)
        odd.push_back(j);
    EXPECT_EQ(large, odd); // the only way to the target
}

} // namespace

// The progress hook: called about every kProgressMoves steps while a
// search runs, and the walk is the same with it.
TEST(ProgressHook, CalledWhileASearchRunsAndChangesNoProposal)
{
    const List list = even_counts(60);
    auto plain = unchecked_state(list, 2847);
    auto hooked = unchecked_state(list, 2847);
    int calls = 0;
    hooked->on_progress = [](void* context) {
        ++*static_cast<int*>(context);
        return false;
    };
    hooked->progress_context = &calls;
    search::first_proposal(*plain);
    search::first_proposal(*hooked);
    for (int step = 0; step < 30; ++step) {
        ASSERT_EQ(search_test::proposal_text(*hooked), search_test::proposal_text(*plain)) << "step " << step;
        const bool message = search::next_proposal(*plain);
        ASSERT_EQ(search::next_proposal(*hooked), message) << "step " << step;
    }
    ASSERT_GT(hooked->moves, 20 * search::kProgressMoves) << "the walk is too short to test the hook";
    EXPECT_GE(static_cast<std::uint64_t>(calls), hooked->moves / search::kProgressMoves / 2);
    EXPECT_LE(static_cast<std::uint64_t>(calls), hooked->moves / search::kProgressMoves + 31);
}

namespace {

// Stops the search at its `stop_at`-th call of the progress hook.
struct StopAt {
    int calls;
    int stop_at;
};

bool stop_at_call(void* context)
{
    StopAt& s = *static_cast<StopAt*>(context);
    return ++s.calls >= s.stop_at;
}

// What the menu keeps of a proposal while a Next searches.
struct Kept {
    int ch[search::kMaxEntries + 1];
    int fn;
    std::int64_t s;
    std::int64_t smax;
};

void keep(const search::SearchState& st, Kept& kept)
{
    std::copy(st.ch, st.ch + st.fn + 1, kept.ch);
    kept.fn = st.fn;
    kept.s = st.s;
    kept.smax = st.smax;
}

void put_back(search::SearchState& st, const Kept& kept)
{
    std::copy(kept.ch, kept.ch + kept.fn + 1, st.ch);
    st.fn = kept.fn;
    st.s = kept.s;
    st.smax = kept.smax;
}

} // namespace

// A hook that answers true stops a long search at once, as the budget does,
// and leaves nothing behind that changes a later search: every Next stopped
// first, its proposal put back, then searched to its end, walks as the
// plain walk does.
TEST(ProgressHook, TrueStopsTheSearchAndLeavesTheWalkAsItWas)
{
    const List list = even_counts(60);
    auto plain = unchecked_state(list, 2847);
    auto stopped = unchecked_state(list, 2847);

    StopAt stop{0, 2};
    stopped->on_progress = stop_at_call;
    stopped->progress_context = &stop;
    search::first_proposal(*stopped);
    EXPECT_TRUE(stopped->over_budget);
    EXPECT_EQ(stopped->fn, 0);
    EXPECT_EQ(stopped->s, 0);
    EXPECT_EQ(stop.calls, 2) << "the search goes on after the hook said stop";

    stopped->on_progress = nullptr;
    stopped->smax = stopped->AL;
    search::first_proposal(*stopped);
    search::first_proposal(*plain);
    auto kept = std::make_unique<Kept>();
    int stops = 0;
    for (int step = 0; step < 30; ++step) {
        ASSERT_EQ(search_test::proposal_text(*stopped), search_test::proposal_text(*plain)) << "step " << step;
        keep(*stopped, *kept);
        stop = {0, 1};
        stopped->on_progress = stop_at_call;
        bool message = search::next_proposal(*stopped);
        stopped->on_progress = nullptr;
        if (stopped->over_budget) {
            ++stops;
            EXPECT_EQ(stopped->fn, 0) << "step " << step;
            put_back(*stopped, *kept);
            message = search::next_proposal(*stopped);
        }
        ASSERT_EQ(search::next_proposal(*plain), message) << "step " << step;
    }
    EXPECT_GE(stops, 3) << "too few Next searches ran long enough to be stopped";
}
