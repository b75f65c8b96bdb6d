// The proposal searches as the menu runs them: while one takes longer than
// half a second, " searching... N s" stands after the cursor, updated about
// once a second, and is erased before the search returns.
#pragma once

#include "search/search_state.h"

namespace driver {

void first_proposal_shown(search::SearchState& st);
// As search::next_proposal: true when "No more collections ..." is due.
bool next_proposal_shown(search::SearchState& st);

// Called as each proposal search starts, its progress hook in place; the
// search runs once it returns.
using SearchStartHook = void (*)(const search::SearchState& st);

// Test binaries only: a hook that keeps a search going, calling
// st.on_progress(st.progress_context) as a long search does. Null: none,
// as shipped.
void set_search_start_hook(SearchStartHook hook);

} // namespace driver
