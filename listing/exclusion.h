// Exclusion and recall of files by FID for the diskette in work. Both
// change dest_d and del through the model; the caller rebuilds the
// unallocated list after each.
#pragma once

#include "model/run_state.h"

namespace listing {

// Reads FIDs of the proposal listing and excludes those files from
// diskette d. The caller has checked that the proposal is not empty.
void exclude(model::RunState& rs);

// The listing of files excluded for diskette d.
void list_excluded(const model::RunState& rs);

// Reads FIDs of the listing of excluded files and makes them candidates
// again.
void recall(model::RunState& rs);

} // namespace listing
