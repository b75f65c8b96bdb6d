// The file copy of the Write and Move commands.
#pragma once

#include "model/run_state.h"
#include "os/sha256.h"

namespace transfer {

// What the caller lends the copy: the hash the bytes go through (null: none,
// and the kernel may copy in place), and what to do with the copies kept
// when the program ends inside the call (a declined retry), before it ends.
struct WriteSupport {
    os::Sha256* hash;
    void (*before_exit)(const model::RunState& rs);
};

// Copies each member of the proposal onto the medium of the destination
// drive under its stored name, safely (copy_member), and notes in rs.copies
// which members were copied completely. A failed copy is reported and the
// walk goes on. Ends the program (status 1) when the buffer cannot be had
// or the user declines to retry an open.
void bwrite(model::RunState& rs, const WriteSupport& support);

} // namespace transfer
