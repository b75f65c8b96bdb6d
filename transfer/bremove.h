// The source removal of the Move command.
#pragma once

#include "model/run_state.h"

namespace transfer {

// Asks for a letter and Enter; on y deletes the source of each member that
// the last bwrite copied completely, each distinct source once, and only
// while it is still the file that was copied. A deletion that fails is
// reported and the others go on. Notes in rs.copies.member_removed which
// sources are gone.
void bremove(model::RunState& rs);

// The deletion without the question, for a run whose command line is the
// confirmation: the same sources, the same checks, failures reported.
void remove_copied_sources(model::RunState& rs);

} // namespace transfer
