// Root-directory entries in the proposal walk: what a combination takes
// against the free entries, and the most files that can fit them at all.
#pragma once

#include "search/search_state.h"

namespace search {

// For a new list or new entries: most_files, the largest count whose
// files can fit the free entries (those that take the fewest); nalloc
// without a limit. Every count above it would be refused.
void count_most_files(SearchState& st);

// The files of ch[0] .. ch[fn - 1] fit the free entries; always without a
// limit.
bool fits_dir_entries(const SearchState& st);

// The same with the file of entry `from` exchanged for that of entry `to`.
bool exchange_fits_dir_entries(const SearchState& st, int from, int to);

} // namespace search
