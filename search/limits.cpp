#include "search/limits.h"

#include <algorithm>
#include <limits>

#include "search/feasibility.h"
#include "search/suma.h"

namespace search {
namespace {

// A search builds the next level of the pre-check once its steps have cost
// a tenth to a half of what building that level costs: short searches never
// pay for it, and a long one loses at most about half the build's time. A
// step (a bisection, a look-up in the loops' memory) takes some 15 to
// 40 ns, a word operation of either level 0.3 to 0.8 ns (the rows'
// estimate is an upper bound): one step per 256 words.
constexpr std::uint64_t kWordsPerMove = 256;

bool has_next_level(const SearchState& st)
{
    return st.precheck != Precheck::off && !st.reach.built && !st.reach_refused;
}

std::uint64_t moves_before_next_level(SearchState& st)
{
    if (!st.reach.any_built)
        return std::max<std::uint64_t>(1, any_cost(st.nalloc, st.AL) / kWordsPerMove);
    if (st.reach.rows_cost == 0) // once per list: it walks the whole list
        st.reach.rows_cost = std::max<std::uint64_t>(1, build_cost(st.al, st.nalloc, st.AL));
    return std::max<std::uint64_t>(1, st.reach.rows_cost / kWordsPerMove);
}

void build_next_level(SearchState& st)
{
    const bool ok = st.reach.any_built ? build(st.reach, st.al, st.nalloc, st.AL)
                                       : build_any(st.reach, st.al, st.nalloc, st.AL);
    st.reach_refused = !ok;
}

std::uint64_t earliest(std::uint64_t a, std::uint64_t b)
{
    if (a == 0)
        return b;
    if (b == 0)
        return a;
    return std::min(a, b);
}

void set_move_stop(SearchState& st)
{
    std::uint64_t stop = st.budget_stop;
    if (st.precheck == Precheck::lazy && has_next_level(st))
        stop = earliest(stop, st.moves + moves_before_next_level(st));
    st.move_stop = stop;
}

} // namespace

void drop_precheck(SearchState& st)
{
    forget_list(st);
    st.reach.any_built = false;
    st.reach.built = false;
    st.reach.rows_cost = 0;
    st.reach_refused = false;
}

void begin_search(SearchState& st)
{
    st.over_budget = false;
    st.stopped = false;
    while (st.precheck == Precheck::always && has_next_level(st))
        build_next_level(st);
    st.budget_stop = st.move_budget != 0 ? st.moves + st.move_budget : 0;
    set_move_stop(st);
    st.next_progress = st.moves + kProgressMoves;
    st.next_check = 0; // the first step works out the next one
}

void end_search(SearchState& st)
{
    st.move_stop = 0;
    st.budget_stop = 0;
    st.next_check = 0;
}

void checkpoint(SearchState& st)
{
    if (st.on_progress != nullptr && st.moves >= st.next_progress) {
        if (st.on_progress(st.progress_context)) {
            st.over_budget = true;
            st.stopped = true;
        }
        st.next_progress = st.moves + kProgressMoves;
    }
    if (!st.stopped && st.move_stop != 0 && st.moves >= st.move_stop)
        st.stopped = !at_move_stop(st);
    std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
    if (st.move_stop != 0)
        next = st.move_stop;
    if (st.on_progress != nullptr)
        next = std::min(next, st.next_progress);
    st.next_check = next;
}

bool at_move_stop(SearchState& st)
{
    if (st.budget_stop != 0 && st.moves >= st.budget_stop) {
        st.over_budget = true;
        return false;
    }
    // Lazy pre-check: the enumeration goes on where it stands unless the
    // new level shows that it cannot succeed.
    build_next_level(st);
    set_move_stop(st);
    return worth_searching(st);
}

bool worth_searching(const SearchState& st)
{
    if (st.reach.built)
        return reachable(st.reach, st.smax, st.fn);
    return !st.reach.any_built || reachable_any(st.reach, st.smax);
}

bool target_ruled_out(const SearchState& st)
{
    return st.reach.any_built && !reachable_any(st.reach, st.smax);
}

} // namespace search
