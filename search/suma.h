// The combination enumerator: looks for fn entries of the unallocated list
// that add up to exactly smax, changing only positions i .. fn - 1.
#pragma once

#include "search/search_state.h"

namespace search {

// Returns 1 when positions i .. fn - 1 now hold such a combination, 0 when
// this search found none (or gave up when told to stop). Gives exactly the
// combination, the bound and, on 0, the arrangement that the literal steps
// give; it takes their steps in runs, by bisection, passing over rounds
// on equal entries, and from its memory of failed searches: positions'
// loops that went back to an earlier position, and descents of landings.
// Works in place on ch, s and the bound ch[fn]; allocates only when that
// memory grows; recursion is at most fn activations deep.
int suma(SearchState& st, int i);

// suma(st, 0) from the driver's start, which it sets up itself: entries
// 0 .. fn - 1 (not written), s from the prefix sums, the bound at nalloc.
// On 1 the positions hold the combination; on 0 they are left as they
// were, since the driver starts every pair afresh.
int suma_from_start(SearchState& st);

// al[0] + ... + al[count - 1], from the prefix sums.
std::int64_t largest_entries_sum(SearchState& st, int count);

// A new or changed list in al / nalloc: the prefix sums, the runs of equal
// entries and the memory of failed searches are rebuilt or emptied.
void forget_list(SearchState& st);

// Empties the memory of failed searches only (keeping its size); changes
// no result.
void forget_failed_searches(SearchState& st);

} // namespace search
