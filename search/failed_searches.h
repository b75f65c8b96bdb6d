// The enumerator's memory of sub-searches that found nothing. A failed
// call for positions i .. fn - 1 depends only on the entry of position i,
// the bound, the target left for these positions and their count, and
// leaves its caller nothing to read but the lowered bound (and, for the
// outermost call, the arrangement it ended on). Fixed storage, open
// addressing; emptied when it fills up.
#pragma once

#include <cstdint>

namespace search {

constexpr int kFailedSlots = 1 << 16;

struct FailedSlot {
    std::int64_t target; // left for the positions from i on
    std::uint32_t stamp; // the table's stamp + 1 when in use
    std::int16_t entry;  // of position i
    std::int16_t bound;  // on entry
    std::int16_t count;  // fn - i
    // What the call left: the bound, and its positions as a run of
    // `exit_run` entries from `exit_entry`, the rest packed against the bound.
    std::int16_t bound_left;
    std::int16_t exit_entry;
    std::int16_t exit_run;
};

struct FailedSearches {
    std::uint32_t stamp; // slots whose stamp is this + 1 are in use
    std::int32_t used;
    std::uint64_t lookups;
    FailedSlot slot[kFailedSlots];
};

// Empties the table in constant time (a full wipe once every 2^32 times).
void forget_all(FailedSearches& table);

// The stored failure of this call, or null.
const FailedSlot* recall(FailedSearches& table, int entry, int bound, std::int64_t target, int count);

// Stores a failure; empties the table first when it is three quarters full.
void remember(FailedSearches& table, int entry, int bound, std::int64_t target, int count, int bound_left,
              int exit_entry, int exit_run);

} // namespace search
