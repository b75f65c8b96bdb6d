// The source selection dialogue: up to 10 specifications, their files
// collected into the file table and ordered by size, largest first.
#pragma once

#include "model/run_state.h"

namespace sources {

// Returns the number of files (1 .. 1000). Ends the program with status 0
// when nothing was selected, 1 when a specification has no full path.
int FillArray(model::RunState& rs);

} // namespace sources
