// The proposal listing and the listing of files too big for the diskette.
#pragma once

#include "driver/run_state.h"

namespace listing {

// The current proposal for diskette d, with its totals.
void review(const driver::RunState& rs, int d);

// Every file neither allocated nor excluded, when even the smallest needs
// more units than the diskette has free.
void list_too_big(const driver::RunState& rs, int d);

} // namespace listing
