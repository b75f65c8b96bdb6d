// The combination enumerator: looks for fn entries of the unallocated list
// that add up to exactly smax, changing only positions i .. fn - 1.
#pragma once

#include "search/search_state.h"

namespace search {

// Returns 1 when positions i .. fn - 1 now hold such a combination, 0 when
// this search found none (or gave up at st.move_stop). Works in place on
// ch, s and the bound ch[fn]; allocates nothing; recursion is at most fn
// activations deep.
int suma(SearchState& st, int i);

} // namespace search
