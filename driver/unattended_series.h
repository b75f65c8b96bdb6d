// The series of an unattended run, one diskette after another: each gets
// the first proposal the dialogue would make for it, until no file left
// fits an empty diskette of the drive.
#pragma once

#include "model/run_state.h"

namespace driver {

constexpr int kExitError = 1;    // a copy, a removal or the catalogue failed, or the drive
constexpr int kExitLeftOver = 3; // files that no diskette of the format holds were left

// Writes (or moves, the command line being the confirmation) each
// diskette's proposal on drive A: as w (or m and y) would, one line per
// diskette on standard output. A copy that fails is reported, not retried,
// and its file left out for the rest of the run; the catalogue started
// gets each diskette's lines. Returns the exit status.
int run_series(model::RunState& rs, bool is_move);

// The same series on empty diskettes of the drive's format, written
// nowhere: a tab-separated line per file on standard output, a summary line
// per diskette on standard error. Returns the exit status.
int run_plan(model::RunState& rs);

} // namespace driver
