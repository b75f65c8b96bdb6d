// Exclusion and recall of files by FID for the diskette in work. Both
// change dest_d and del; the driver rebuilds the unallocated list after
// each.
#pragma once

#include "driver/run_state.h"

namespace listing {

// Reads FIDs of the proposal listing and excludes those files. The caller
// has checked that the proposal is not empty.
void exclude(driver::RunState& rs, int d);

// The listing of files excluded for diskette d.
void show(const driver::RunState& rs, int n, int d);

// Reads FIDs of the listing of excluded files and makes them candidates again.
void revoke(driver::RunState& rs, int n, int d, int* del);

} // namespace listing
