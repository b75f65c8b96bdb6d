// The proposal listing and the listing of files too big for the diskette.
#pragma once

#include "model/run_state.h"

namespace listing {

// The current proposal for diskette d, with its totals.
void review(const model::RunState& rs);

// Every file neither allocated nor excluded, when even the smallest needs
// more units than the diskette has free.
void list_too_big(const model::RunState& rs);

// The notice that no remaining file's name fits the root directory's free
// entries: the diskette gets the empty proposal.
void note_root_full(const model::RunState& rs);

// The notice that the search found no collection within the root's free
// entries, although a file alone may fit them: the empty proposal.
void note_no_collection_fits(const model::RunState& rs);

} // namespace listing
