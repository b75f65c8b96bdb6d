// The run from start-up to its end: banner, source selection, then one
// diskette after another until every file is allocated or the user ends.
#pragma once

#include "driver/run_state.h"

namespace driver {

// Returns the exit status of a normal end.
int run(RunState& rs);

// Builds the unallocated list for the diskette in work and makes the first
// proposal, or the empty one when even the smallest file is too big.
void rebuild(RunState& rs);

// Assigns the proposal's copied members to diskette d and releases the
// files excluded for it. Returns the files still to allocate.
int accept(RunState& rs);

} // namespace driver
