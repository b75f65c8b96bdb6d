// Helpers of the search tests: a search state on the heap (it holds the
// pre-check's table, several megabytes), lists and their root-directory
// entries loaded as the rebuild leaves them, and proposals written as text
// for readable failures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "search/search_state.h"
#include "tests/search/dir_entries.h"

namespace search_test {

using List = std::vector<std::int64_t>;

inline std::unique_ptr<search::SearchState> make_state()
{
    return std::make_unique<search::SearchState>(); // value-initialised: all zero
}

// As the rebuild leaves it: al, its terminating 0, nalloc, AL and smax = AL,
// with no limit of root-directory entries.
inline void load(search::SearchState& st, const List& list, std::int64_t free_units)
{
    st.nalloc = static_cast<int>(list.size());
    for (int j = 0; j < st.nalloc; ++j)
        st.al[j] = list[static_cast<std::size_t>(j)];
    st.al[st.nalloc] = 0;
    st.AL = free_units;
    st.smax = free_units;
    st.has_dir_entry_limit = false;
}

// After load(): the root-directory entries of each file of the list and
// those free, as the rebuild for a FAT medium sets them.
inline void limit_dir_entries(search::SearchState& st, const DirEntries& entries)
{
    st.has_dir_entry_limit = entries.limited;
    st.free_dir_entries = entries.free;
    for (int j = 0; j < st.nalloc; ++j)
        st.dir_entries[j] = entries.limited ? entries.taken[static_cast<std::size_t>(j)] : 0;
}

// "0,2,5=9": the entries of the proposal, then its units; a leading "!"
// when the message "No more collections ..." came with it; " out of
// entries" behind an empty proposal that no pair's entries fitted.
inline std::string proposal_text(const search::SearchState& st, bool message = false)
{
    std::string text = message ? "!" : "";
    for (int p = 0; p < st.fn; ++p) {
        if (p > 0)
            text += ',';
        text += std::to_string(st.ch[p]);
    }
    return text + "=" + std::to_string(st.s) + (st.out_of_dir_entries ? " out of entries" : "");
}

inline std::string entries_text(const search::SearchState& st)
{
    std::string text;
    for (int p = 0; p < st.fn; ++p) {
        if (p > 0)
            text += ',';
        text += std::to_string(st.ch[p]);
    }
    return text;
}

} // namespace search_test
