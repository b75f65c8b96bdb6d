// The enumerator's memory of positions' loops that found nothing: a loop
// depends only on t, the bound, the target left for its positions and
// their count, and leaves its caller only a lowered bound and an
// arrangement given by two entries. Fixed storage in buckets of one cache
// line; a full bucket gives up one of its slots, and the whole table is
// emptied in constant time.
#pragma once

#include <cstdint>

namespace search {

constexpr int kFailedBuckets = 1 << 14;
constexpr int kSlotsPerBucket = 4;

// What a failed search left: the bound, and two entries that place its
// positions (their meaning is the caller's).
struct Failure {
    int bound_left;
    int first;
    int second;
};

struct FailedSlot {
    std::int32_t target;
    std::uint32_t stamp;  // the table's stamp + 1 when in use
    std::uint64_t packed; // entry, bound, count, then the Failure: 10 bits each
};

struct alignas(64) FailedBucket {
    FailedSlot slot[kSlotsPerBucket];
};

struct FailedSearches {
    std::uint32_t stamp; // slots whose stamp is this + 1 are in use
    FailedBucket bucket[kFailedBuckets];
};

// Empties the table in constant time (a full wipe once every 2^32 times).
void forget_all(FailedSearches& table);

// Entries, bounds and counts up to 1023 and targets of 32 bits are kept;
// other calls are neither stored nor found.
bool recall(FailedSearches& table, int entry, int bound, std::int64_t target, int count, Failure& failure);
void remember(FailedSearches& table, int entry, int bound, std::int64_t target, int count, const Failure& failure);

} // namespace search
