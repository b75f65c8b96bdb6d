// The proposal searches as the menu runs them: while one takes longer than
// half a second, " searching... N s" stands after the cursor, updated about
// once a second, and is erased before the search returns. In the dialogue
// on a terminal, a key pressed once it stands stops the search.
#pragma once

#include "search/search_state.h"

namespace driver {

// A key stops a search only on a terminal (the console watches no other
// input). Stopped by a key: the empty proposal and the line that says so; the next
// Next searches the first proposal again.
void first_proposal_shown(search::SearchState& st);
// As search::next_proposal: true when "No more collections ..." is due.
// Stopped by a key: the proposal as it was, and the line that says so.
bool next_proposal_shown(search::SearchState& st);

// Called as each proposal search starts, its progress hook in place; the
// search runs once it returns.
using SearchStartHook = void (*)(const search::SearchState& st);

// Test binaries only: a hook that keeps a search going, calling
// st.on_progress(st.progress_context) as a long search does, and ending
// when it answers true. Null: none, as shipped.
void set_search_start_hook(SearchStartHook hook);

} // namespace driver
