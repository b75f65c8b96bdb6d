// The proposal search driver: the first proposal for the list in st, and
// the next one of its walk on each Next command.
#pragma once

#include "search/search_state.h"

namespace search {

// After every rebuild of al / nalloc (and dir_entries, free_dir_entries),
// with smax == AL and either nalloc == 0 or al[nalloc - 1] <= AL. Leaves
// the proposal in ch, fn, s and smax; an empty one with out_of_dir_entries
// set when nothing the walk found fits the free entries.
void first_proposal(SearchState& st);

// The Next command on the same list, from the proposal in st. Returns true
// when "No more collections ..." is due (the caller prints it): with the
// empty proposal, which is kept, or at the end of the walk, which starts
// again at the first proposal. The walk also ends when nothing further on
// fits the free entries.
bool next_proposal(SearchState& st);

} // namespace search
