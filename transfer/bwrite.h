// The file copy of the Write and Move commands.
#pragma once

#include "model/run_state.h"

namespace transfer {

// Copies each member of the proposal into the current directory of the
// destination drive under its stored name, safely (copy_member), and notes
// in rs.copies which members were copied completely. A failed copy is
// reported and the walk goes on. Ends the program (status 1) when the buffer
// cannot be had or the user declines to retry an open.
void bwrite(model::RunState& rs);

} // namespace transfer
