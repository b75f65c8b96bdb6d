#include "search/proposal.h"

#include <algorithm>

#include "search/dir_entries.h"
#include "search/limits.h"
#include "search/suma.h"

namespace search {
namespace {

// A target that only more than most_files entries reach has every count
// refused for entries, and so has the total of all entries when the
// greedy start makes it the target with all of them: the walk goes on at
// the largest target that most_files entries reach.
void pass_over_targets_beyond_most_files(SearchState& st)
{
    if (st.most_files == st.nalloc)
        return;
    const std::int64_t total = largest_entries_sum(st, st.nalloc);
    if (st.smax > total)
        st.smax = total - 1;
    st.smax = std::min(st.smax, largest_entries_sum(st, st.most_files));
}

// Greedy start: the largest entries until they reach the target (at least
// one), found by bisection since their sums only grow; when all of them
// fall short, their total becomes the target. The search sets up the
// positions, s and the bound.
void greedy_start(SearchState& st)
{
    pass_over_targets_beyond_most_files(st);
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
// greedy start, passing over the targets the pre-check rules out and the
// counts whose files cannot fit the entries.
void one_more_file(SearchState& st)
{
    if (st.fn < st.most_files) {
        ++st.fn;
        return;
    }
    --st.smax;
    while (st.smax >= 0 && target_ruled_out(st))
        --st.smax;
    greedy_start(st);
}

void leave_empty(SearchState& st)
{
    st.fn = 0;
    st.s = 0;
}

// Search: pairs of target and count from (smax, fn) on, until suma finds a
// combination that fits the entries. A pair that the pre-check rules out
// would fail in suma too, and the driver discards what a failing suma
// leaves, so it is skipped; so is a count whose files cannot fit the
// entries, since what suma found would be refused. Returns false when no
// pair down to target 0 gave one: the empty proposal.
bool search_pairs(SearchState& st)
{
    for (;;) {
        if (st.smax < 0) { // past target 0, or the smallest entry does not fit
            leave_empty(st);
            st.smax = 0;
            st.out_of_dir_entries = st.has_dir_entry_limit;
            return false;
        }
        if (target_ruled_out(st)) {
            st.fn = st.nalloc; // no count reaches it: on to the next target
        } else if (st.fn <= st.most_files && worth_searching(st)) {
            st.stopped = false;
            if (suma_from_start(st) == 1 && fits_dir_entries(st))
                return true;
            if (st.over_budget) {
                leave_empty(st);
                return true;
            }
        }
        one_more_file(st);
    }
}

} // namespace

void first_proposal(SearchState& st)
{
    drop_precheck(st);
    count_most_files(st);
    st.out_of_dir_entries = false;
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
    if (last + 1 < st.nalloc && st.al[last + 1] == st.al[last] && exchange_fits_dir_entries(st, last, last + 1)) {
        st.ch[st.fn - 1] = last + 1; // same units: s does not change
        return false;
    }
    begin_search(st);
    bool walk_ended = true;
    if (st.al[st.nalloc - 1] < st.smax) {
        one_more_file(st);
        // When nothing further on fits the entries, the walk has ended.
        walk_ended = !search_pairs(st);
    }
    if (walk_ended) {
        st.out_of_dir_entries = false;
        st.smax = st.AL;
        greedy_start(st);
        search_pairs(st);
    }
    end_search(st);
    return walk_ended;
}

} // namespace search
