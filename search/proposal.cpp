#include "search/proposal.h"

#include <algorithm>

#include "search/limits.h"
#include "search/suma.h"

namespace search {
namespace {

// Greedy start: the largest entries until they reach the target (at least
// one), found by bisection since their sums only grow; when all of them
// fall short, their total becomes the target. The search sets up the
// positions, s and the bound.
void greedy_start(SearchState& st)
{
    int low = st.nalloc == 0 ? 0 : 1;
    int high = st.nalloc;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (largest_entries_sum(st, mid) >= st.smax)
            high = mid;
        else
            low = mid + 1;
    }
    st.fn = low;
    st.smax = std::min(st.smax, largest_entries_sum(st, st.fn));
}

// One more file: the next count, or else the next lower target from its
// greedy start, passing over the targets the pre-check rules out.
void one_more_file(SearchState& st)
{
    if (st.fn < st.nalloc) {
        ++st.fn;
        return;
    }
    --st.smax;
    while (st.smax >= 0 && target_ruled_out(st))
        --st.smax;
    greedy_start(st);
}

// Search: pairs of target and count from (smax, fn) on, until suma finds a
// combination. A pair that the pre-check rules out would fail in suma too,
// and the driver discards what a failing suma leaves, so it is skipped.
void search_pairs(SearchState& st)
{
    for (;;) {
        if (st.smax < 0) { // only when the smallest entry does not fit
            st.fn = 0;
            st.s = 0;
            st.smax = 0;
            return;
        }
        if (target_ruled_out(st)) {
            st.fn = st.nalloc; // no count reaches it: on to the next target
        } else if (worth_searching(st)) {
            st.stopped = false;
            if (suma_from_start(st) == 1)
                return;
            if (st.over_budget) {
                st.fn = 0;
                st.s = 0;
                return;
            }
        }
        one_more_file(st);
    }
}

} // namespace

void first_proposal(SearchState& st)
{
    drop_precheck(st);
    begin_search(st);
    greedy_start(st);
    search_pairs(st);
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
    begin_search(st);
    bool walk_ended = false;
    if (st.al[st.nalloc - 1] < st.smax) {
        one_more_file(st);
    } else {
        walk_ended = true;
        st.smax = st.AL;
        greedy_start(st);
    }
    search_pairs(st);
    end_search(st);
    return walk_ended;
}

} // namespace search
