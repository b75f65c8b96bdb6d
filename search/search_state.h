// The search state the proposal search works on: the unallocated list, the
// combination and its target. Unit counts, sums and targets are 64-bit.
#pragma once

#include <cstdint>

#include "search/capacity.h"
#include "search/failed_searches.h"
#include "search/feasibility.h"

namespace search {

// How the proposal search uses the exact pre-check. None of them changes a
// proposal; they differ only in time.
enum class Precheck : unsigned char {
    lazy,   // built once the walk on the current list has run long
    off,    // never: every pair of target and count goes to suma
    always, // built at the first proposal of each list
};

// Moves between two calls of the progress hook.
constexpr std::uint64_t kProgressMoves = 4096;

constexpr int kChainKeys = kMaxEntries + 2;

struct SearchState {
    // al[0] .. al[nalloc - 1]: unit counts of the unallocated files in file
    // order (never increasing); al[nalloc] is 0. Whoever changes them calls
    // forget_list() (suma.h) before the next search; first_proposal() does.
    std::int64_t al[kMaxEntries + 1];
    int nalloc;
    // ch[0] .. ch[fn - 1]: strictly increasing positions in al; ch[fn] is
    // the bound the enumerator works against.
    int ch[kMaxEntries + 1];
    int fn;
    std::int64_t s;    // sum of al[ch[k]], k < fn
    std::int64_t smax; // target of the search, never above AL
    std::int64_t AL;   // free units of the diskette in work, 1 .. 32767

    // Root-directory entries, the second capacity of FAT media. With
    // has_dir_entry_limit a proposal's files take at most free_dir_entries
    // (0 or more) of them, dir_entries[x] (at least 1) for the file of
    // al[x]; false (as zeroed): no limit, neither is read, and every
    // proposal is as without them. Set with al, in its order, before
    // first_proposal(); unchanged while Next walks on that list.
    bool has_dir_entry_limit;
    int free_dir_entries;
    int dir_entries[kMaxEntries];
    // Left by first_proposal() and next_proposal(): the proposal is the
    // empty one (fn = s = smax = 0) because no pair's combination fitted
    // the free entries; Next keeps it, as every empty proposal.
    bool out_of_dir_entries;

    // Controls and counters of the proposal search; all zero is the
    // program's setting (lazy pre-check, no move budget, no hook).
    Precheck precheck;
    std::uint64_t move_budget; // moves one first or next proposal may make, 0: no limit
    bool over_budget;          // the last one stopped at the budget: empty proposal
    bool every_round;          // no round or landing passed over, no memory of failed searches (tests)
    std::uint64_t moves;       // steps of the search (moves, scans, look-ups), counted over the run

    // Progress hook: while a first or next proposal is searched, called
    // with progress_context about every kProgressMoves steps (a step takes
    // some tens of nanoseconds, so up to some ten thousand times a second:
    // it must be cheap). Null: none. It must not touch the search state.
    // True stops the search as the budget does (over_budget, the empty
    // proposal).
    bool (*on_progress)(void* context);
    void* progress_context;

    // Kept by the search itself.
    std::uint64_t move_stop;     // at_move_stop() is asked once moves reaches it, 0: never
    std::uint64_t budget_stop;   // moves count at which this search's budget ends, 0: none
    std::uint64_t next_progress; // moves count of the next call of on_progress
    std::uint64_t next_check;    // the earlier of move_stop and next_progress
    bool stopped;                // suma has been told to give up
    bool reach_refused;          // the list does not fit the table: the literal walk
    bool sums_ready;             // sums[] holds the current list
    int most_files;              // counts above it take more entries than are free (nalloc: no limit)
    int dir_entries_sorted[kMaxEntries]; // the list's entries, fewest first, to find most_files
    std::int64_t sums[kMaxEntries + 2]; // sums[x] = al[0] + ... + al[x - 1], x <= nalloc + 1
    int run_end[kMaxEntries + 1];       // first entry after x with fewer units than al[x]
    int run_start[kMaxEntries + 1];     // first entry with as many units as al[x]
    FailedSearches loops;        // failed loops and descents on the current list (slots on the heap)
    // Rounds of the loops in progress, to be stored when their loop ends;
    // their entries t only grow from one loop to the one it calls, so
    // there are fewer than nalloc.
    struct ChainKey {
        int t;
        int bound;
    } chain[kChainKeys];
    int chain_top;
    ReachTable reach;            // the pre-check of the current list
};

static_assert(kReachRows >= kMaxEntries + 1, "a row for every count");
static_assert(kMaxEntries + 1 <= 1023, "entries and bounds fit the slots of the loops' memory");

} // namespace search
