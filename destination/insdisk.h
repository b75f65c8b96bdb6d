// The destination diskette query: asks for diskette rs.d in A: or B:, reads
// its free units and unit size.
#pragma once

#include <cstdint>

#include "model/run_state.h"

namespace destination {

// Asks for diskette rs.d; returns its free units (1 .. 32767) and sets
// rs.drive, rs.AU_SIZE and rs.entries (whether root entries count, and how
// many are free). Ends the program with status 1 when the chosen drive is
// invalid.
std::int64_t insdisk(model::RunState& rs);

// Before the first prompt: one line on standard error for each drive whose
// settings cannot work, as choosing it would give (the run goes on: the
// other drive may serve).
void report_unusable_drives();

} // namespace destination
