// The proposal searches as the menu runs them: while one takes longer than
// half a second, " searching... N s" stands after the cursor, updated about
// once a second, and is erased before the search returns.
#pragma once

#include "search/search_state.h"

namespace driver {

void first_proposal_shown(search::SearchState& st);
// As search::next_proposal: true when "No more collections ..." is due.
bool next_proposal_shown(search::SearchState& st);

// Test builds only: every search lasts at least `ms`, reporting its progress
// as a long search does, so that the indicator can be seen.
void pace_searches_for_tests(long ms);

} // namespace driver
