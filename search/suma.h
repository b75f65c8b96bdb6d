// The combination enumerator: looks for fn entries of the unallocated list
// that add up to exactly smax, changing only positions i .. fn - 1.
#pragma once

#include "search/search_state.h"

namespace search {

// Returns 1 when positions i .. fn - 1 now hold such a combination, 0 when
// this search found none (or gave up when told to stop). Gives exactly the
// combination, the bound and, on 0, the arrangement that the literal steps
// give; it takes their steps in runs, by bisection, passing over rounds
// on equal entries, and from its memory of positions' loops that went back
// to an earlier position. Works in place on ch, s and the bound ch[fn];
// allocates nothing; recursion is at most fn activations deep.
int suma(SearchState& st, int i);

// A new or changed list in al / nalloc: the prefix sums, the runs of equal
// entries and the memory of loops are rebuilt or emptied.
void forget_list(SearchState& st);

// Empties the memory of loops only; changes no result.
void forget_failed_searches(SearchState& st);

} // namespace search
