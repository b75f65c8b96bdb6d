#include "search/proposal.h"

#include <algorithm>
#include <limits>

#include "search/feasibility.h"
#include "search/suma.h"

namespace search {
namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// The literal walk may run this many moves per word operation of the
// table before the table is built: past that point building it is the
// cheaper bet, and short searches never pay for it.
constexpr std::uint64_t kMovesPerTableWord = 1;

void build_precheck(SearchState& st)
{
    build(st.reach, st.al, st.nalloc, st.AL);
    st.precheck_due = kNever;
}

// Greedy start: the largest entries until they reach the target; when all
// of them fall short, their total becomes the target.
void greedy_start(SearchState& st)
{
    st.fn = 0;
    st.s = 0;
    while (st.fn < st.nalloc) {
        st.s += st.al[st.fn];
        st.ch[st.fn] = st.fn;
        ++st.fn;
        if (st.s >= st.smax)
            break;
    }
    if (st.s < st.smax)
        st.smax = st.s;
    st.ch[st.fn] = st.nalloc;
}

// The starting combination of a search: entries 0 .. fn - 1, bound nalloc.
void set_start(SearchState& st)
{
    st.s = 0;
    for (int p = 0; p < st.fn; ++p) {
        st.ch[p] = p;
        st.s += st.al[p];
    }
    st.ch[st.fn] = st.nalloc;
}

// One more file: the next count, or else the next lower target that some
// entries can reach (every one, without the pre-check) from its greedy
// start.
void one_more_file(SearchState& st)
{
    if (st.fn < st.nalloc) {
        ++st.fn;
        return;
    }
    --st.smax;
    if (st.reach.built)
        while (st.smax >= 0 && !reachable_any(st.reach, st.smax))
            --st.smax;
    greedy_start(st);
}

// A pair that the table rules out would fail in suma too, and the state
// that suma leaves is discarded, so it is skipped.
bool worth_searching(const SearchState& st)
{
    return !st.reach.built || reachable(st.reach, st.smax, st.fn);
}

// Search: pairs of target and count from (smax, fn) on, until suma finds a
// combination. Stops early only at the move budget.
void search_pairs(SearchState& st, std::uint64_t budget_stop)
{
    for (;;) {
        if (st.smax < 0) { // only when the smallest entry does not fit
            st.fn = 0;
            st.s = 0;
            st.smax = 0;
            return;
        }
        if (worth_searching(st)) {
            set_start(st);
            if (suma(st, 0) == 1)
                return;
            if (st.move_stop != 0 && st.moves >= st.move_stop) {
                if (budget_stop != 0 && st.moves >= budget_stop) {
                    st.over_budget = true;
                    st.fn = 0;
                    st.s = 0;
                    return;
                }
                // The walk has run long: build the table and search this
                // pair again from its start, or skip it.
                build_precheck(st);
                st.move_stop = budget_stop;
                continue;
            }
        }
        one_more_file(st);
    }
}

// Limits for one first or next proposal; returns the budget's stop.
std::uint64_t begin_search(SearchState& st)
{
    st.over_budget = false;
    if (st.precheck == Precheck::always && !st.reach.built)
        build_precheck(st);
    const std::uint64_t budget_stop = st.move_budget != 0 ? st.moves + st.move_budget : 0;
    std::uint64_t stop = budget_stop;
    if (st.precheck == Precheck::lazy && st.precheck_due != kNever)
        stop = stop == 0 ? st.precheck_due : std::min(stop, st.precheck_due);
    st.move_stop = stop;
    return budget_stop;
}

void end_search(SearchState& st)
{
    st.move_stop = 0;
}

} // namespace

void first_proposal(SearchState& st)
{
    st.reach.built = false;
    st.precheck_due = kNever;
    if (st.precheck == Precheck::lazy)
        st.precheck_due = st.moves
            + std::max<std::uint64_t>(1, build_cost(st.al, st.nalloc, st.AL) * kMovesPerTableWord);
    const std::uint64_t budget_stop = begin_search(st);
    greedy_start(st);
    search_pairs(st, budget_stop);
    end_search(st);
}

bool next_proposal(SearchState& st)
{
    if (st.fn == 0)
        return true;
    const int last = st.ch[st.fn - 1];
    if (last + 1 < st.nalloc && st.al[last + 1] == st.al[last]) {
        st.ch[st.fn - 1] = last + 1; // same units: s does not change
        return false;
    }
    const std::uint64_t budget_stop = begin_search(st);
    bool walk_ended = false;
    if (st.al[st.nalloc - 1] < st.smax) {
        one_more_file(st);
    } else {
        walk_ended = true;
        st.smax = st.AL;
        greedy_start(st);
    }
    search_pairs(st, budget_stop);
    end_search(st);
    return walk_ended;
}

} // namespace search
