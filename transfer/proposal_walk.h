// The proposal walk: member k of the proposal is the file whose position
// among the files with dest_d 0, counted in file order from 0, is ch[k].
#pragma once

#include "driver/run_state.h"

namespace transfer {

// Writes the file index of each member, in member order, to files (room for
// fn entries) and returns how many were found: fn, unless ch points beyond
// the unallocated files.
int proposal_members(const driver::RunState& rs, int* files);

} // namespace transfer
