// The run's catalogue of what went where: one line per file a Write or Move
// copied or a Continue accepted, each diskette's lines in one synced append
// (a Move's in two: its copies before its question, its deleted sources
// after).
// A catalogue that cannot be written is reported once and left alone for
// the rest of the run; the copies go on as without it.
#pragma once

#include "model/run_state.h"
#include "os/sha256.h"

namespace catalogue {

// Reads the setting (ZEB_CATALOG, or `given` in its place) and keeps the
// directory search from finding a catalogue that stands there already.
void catalog_start(const char* given = nullptr);

// The hash for the copies while the catalogue is on, else nullptr (the
// kernel may then copy in place).
os::Sha256* catalog_hash();

// After a write, before anything else happens (a Move's question): a line
// for each member it copied, `written`.
void catalog_copies(const model::RunState& rs);

// After a Move's removal step: a line for each member whose source it
// deleted, `moved`.
void catalog_moved(const model::RunState& rs);

// After a Continue: a line for each member of the proposal, `accepted`.
void catalog_accepted(const model::RunState& rs);

} // namespace catalogue
