// The allocation state of each file, dest_d, and the only functions that
// change it. With d the current diskette, dest_d of a file is
//   kUnallocated  a candidate: in the unallocated list at each rebuild;
//   1 .. d - 1    allocated to that diskette, for good;
//   d             excluded from the current diskette, a candidate again
//                 from the accept on;
//   kMarked       inside one FID input only: a file marked while excluding
//                 becomes d, one marked while recalling kUnallocated;
//   kLeftOut      given up for the rest of an unattended run (its copy
//                 failed): never a candidate again.
#pragma once

#include "model/run_state.h"

namespace model {

constexpr int kUnallocated = 0;
constexpr int kMarked = -1;
constexpr int kLeftOut = -2;

inline bool is_unallocated(const RunState& rs, int i) { return rs.dest_d[i] == kUnallocated; }
inline bool is_excluded(const RunState& rs, int i) { return rs.dest_d[i] == rs.d; }
inline bool is_marked(const RunState& rs, int i) { return rs.dest_d[i] == kMarked; }
inline bool is_left_out(const RunState& rs, int i) { return rs.dest_d[i] == kLeftOut; }

// The diskette in work's free units (AL) and their size and, on a FAT
// medium, its root's free entries, from its drive's answer.
void set_room(RunState& rs, const media::DriveSpace& space);

// Start-up: every row unallocated, also those beyond n; diskette 1, none
// excluded.
void start_allocation(RunState& rs);

enum class Rebuilt { listed, too_big, root_full };

// The unallocated list for the diskette in work: au of each unallocated
// file, al and nalloc, the entries each name takes (entries.cost), smax back
// at AL. too_big, with the empty proposal, when even the smallest file needs
// more than AL units; root_full, with the empty proposal, when the entries
// count and no file that fits the units fits the free entries; the search
// is the caller's.
Rebuilt rebuild(RunState& rs);

// What the accept does with a member whose copy failed: the dialogue offers
// it again for the next diskette, an unattended run gives it up.
enum class FailedCopies { stay_candidates, left_out };

// Every member of the proposal counts as copied until a write says
// otherwise, so that an accept assigns the whole proposal.
void mark_all_copied(RunState& rs);

// Assigns the proposal's copied members to diskette d and makes the files
// excluded for it candidates again; when files remain, d moves on to the
// next diskette. Returns the files still to allocate.
int accept(RunState& rs, FailedCopies failed = FailedCopies::stay_candidates);

// Exclusion: marks proposal member k (from 0) when it is still a candidate.
// False when it was marked already.
bool mark_member(RunState& rs, int k);
// Ends the exclusion's input: the marked files become excluded.
void exclude_marked(RunState& rs);

// Recall: marks row `row` (from 1) of the listing of excluded files when
// it is still excluded. False when it was marked already.
bool mark_excluded_row(RunState& rs, int row);
// Ends the recall's input: the marked files become candidates again.
void recall_marked(RunState& rs);

} // namespace model
