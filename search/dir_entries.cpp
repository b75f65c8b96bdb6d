/*
 * Weighs the directory entries files take against the free ones: count_most_files bounds the count
 * for a whole list, the predicates judge one choice in ch.
 */
#include "search/dir_entries.h"

#include <algorithm>

namespace search {
namespace {

std::int64_t entries_taken(const SearchState& st)
{
    std::int64_t taken = 0;
    for (int p = 0; p < st.fn; ++p)
        taken += st.dir_entries[st.ch[p]];
    return taken;
}

} // namespace

void count_most_files(SearchState& st)
{
    if (!st.has_dir_entry_limit) {
        st.most_files = st.nalloc;
        return;
    }
    // Sorted in a copy, since ch indexes dir_entries by position.
    int* sorted = st.dir_entries_sorted;
    std::copy(st.dir_entries, st.dir_entries + st.nalloc, sorted);
    std::sort(sorted, sorted + st.nalloc);
    // No count above the free entries is tried, whatever its files take.
    const int most = std::min(st.nalloc, std::max(0, st.free_dir_entries));
    std::int64_t taken = 0;
    int count = 0;
    // Costs 1, 2, 4 with 4 free give two files: 3 fits, 7 does not.
    while (count < most && taken + sorted[count] <= st.free_dir_entries) {
        taken += sorted[count];
        ++count;
    }
    st.most_files = count;
}

bool fits_dir_entries(const SearchState& st)
{
    return !st.has_dir_entry_limit || entries_taken(st) <= st.free_dir_entries;
}

bool exchange_fits_dir_entries(const SearchState& st, int from, int to)
{
    if (!st.has_dir_entry_limit)
        return true;
    // Holds only if `from` is among the chosen files and `to` is not.
    return entries_taken(st) - st.dir_entries[from] + st.dir_entries[to] <= st.free_dir_entries;
}

} // namespace search
