// What one proposal search may spend, and the lazy pre-check that it
// builds once it runs long. Shared by the driver and the enumerator.
#pragma once

#include "search/search_state.h"

namespace search {

// A new list: no pre-check level is built for it yet.
void drop_precheck(SearchState& st);

// Before one first or next proposal: its budget, and where suma first
// stops to ask at_move_stop().
void begin_search(SearchState& st);
void end_search(SearchState& st);

// Called by suma when moves reaches move_stop. Builds the next level of
// the lazy pre-check, or ends the budget (over_budget). Returns false when
// suma is to give up: the budget is spent, or the pair of target and count
// it works on has just been ruled out, so that it would find nothing.
bool at_move_stop(SearchState& st);

// Called by the search when moves has reached next_check: calls the
// progress hook and at_move_stop() as they fall due, and sets stopped when
// suma is to give up.
void checkpoint(SearchState& st);

// One more step of the search; true when it is to give up.
inline bool step_and_must_stop(SearchState& st)
{
    ++st.moves;
    if (st.stopped)
        return true;
    if (st.moves >= st.next_check)
        checkpoint(st);
    return st.stopped;
}

// The pre-check allows a combination of fn entries with exactly smax units.
bool worth_searching(const SearchState& st);

// The pre-check rules out smax for every count.
bool target_ruled_out(const SearchState& st);

} // namespace search
