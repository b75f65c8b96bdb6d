// The run from start-up to its end: banner, source selection, then one
// diskette after another until every file is allocated or the user ends.
#pragma once

#include "model/run_state.h"

namespace driver {

// The program from its command line: an answer, an unattended run, or the
// dialogue; the exit status.
int program_main(int argc, char** argv);

// Returns the exit status of a normal end.
int run(model::RunState& rs);

// Builds the unallocated list for the diskette in work and makes the first
// proposal, or lists the files too big and leaves the empty one.
void rebuild(model::RunState& rs);

} // namespace driver
