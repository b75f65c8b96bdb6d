// The search state the proposal search works on: the unallocated list, the
// combination and its target. Unit counts, sums and targets are 64-bit.
#pragma once

#include <cstdint>

#include "search/feasibility.h"

namespace search {

constexpr int kMaxEntries = 1000;

// How the proposal search uses the exact pre-check. None of them changes a
// proposal; they differ only in time.
enum class Precheck : unsigned char {
    lazy,   // built once the walk on the current list has run long
    off,    // never: every pair of target and count goes to suma
    always, // built at the first proposal of each list
};

struct SearchState {
    // al[0] .. al[nalloc - 1]: unit counts of the unallocated files in file
    // order (never increasing); al[nalloc] is 0.
    std::int64_t al[kMaxEntries + 1];
    int nalloc;
    // ch[0] .. ch[fn - 1]: strictly increasing positions in al; ch[fn] is
    // the bound the enumerator works against.
    int ch[kMaxEntries + 1];
    int fn;
    std::int64_t s;    // sum of al[ch[k]], k < fn
    std::int64_t smax; // target of the search, never above AL
    std::int64_t AL;   // free units of the diskette in work, 1 .. 32767

    // Controls and counters of the proposal search; all zero is the
    // program's setting (lazy pre-check, no move budget).
    Precheck precheck;
    std::uint64_t move_budget; // moves one first or next proposal may make, 0: no limit
    bool over_budget;          // the last one stopped at the budget: empty proposal
    std::uint64_t moves;       // moves made by suma, counted over the run

    // Kept by the search itself.
    std::uint64_t move_stop;   // suma asks at_move_stop() once moves reaches it, 0: never
    std::uint64_t budget_stop; // moves count at which this search's budget ends, 0: none
    bool stopped;              // suma has been told to give up
    bool reach_refused;        // the list does not fit the table: the literal walk
    ReachTable reach;          // the pre-check of the current list
};

static_assert(kReachRows >= kMaxEntries + 1, "a row for every count");

} // namespace search
