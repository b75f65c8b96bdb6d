// The enumerator's memory of what it found nothing in, of two kinds.
// Positions' loops: keyed by the run of equal entries that holds the
// loop's entry t + 1, the bound, the target left for its positions and
// their count; a record holds for a range of t and gives what the loop
// leaves its caller: a lowered bound and two entries, each either fixed or
// counted from t. Descents: an activation's landings one position further
// left each time, keyed by what all landings of an activation share.
//
// Open addressing on the heap: 4 MiB reserved at the first record (pages
// the system fills in as they are first touched), grown by doubling at
// half load up to kLoopSlotsMost (64 MiB), emptied in constant time, never
// shrunk or freed while the program runs. No record is given up while
// fewer than kLoopRecordsKept are held (unless the system has no memory
// to grow it); half full at its largest, it starts afresh and counts the
// records given up in `evictions`.
#pragma once

#include <cstddef>
#include <cstdint>

namespace search {

constexpr std::size_t kLoopSlotBytes = 16;
constexpr std::size_t kLoopSlotsFirst = std::size_t{1} << 18;
constexpr std::size_t kLoopSlotsMost = std::size_t{1} << 22;
constexpr std::size_t kLoopRecordsKept = kLoopSlotsMost / 2;

struct LoopKey { // targets up to 2^20 - 1
    int run;   // first entry of the run holding t + 1
    int bound; // ch[fn] when the round of t begins
    std::int64_t target;
    int count; // positions k .. fn - 1
};

// A value of a record: `value` itself, or t + value for the t it is
// recalled with.
struct LoopValue {
    int value;
    bool from_t;

    int at(int t) const { return from_t ? t + value : value; }
    bool operator==(const LoopValue& other) const { return value == other.value && from_t == other.from_t; }
};

struct LoopRecord {
    int t_lo; // the rounds t_lo .. t_hi of the key's run all leave as below
    int t_hi;
    int bound_left;
    LoopValue entry; // of position k on leaving
    LoopValue t_out; // t on leaving
};

// All landings of an activation for positions i .. fn - 1 from entry a
// (those after a push, with t = a + positions left untouched) share `end`
// = t + (fn - k) = a + fn - i and `line_sum` = the target left for
// positions k .. fn - 1 plus the units of the entries before t.
struct DescentKey {
    int bound;
    int end;
    std::int64_t line_sum; // up to 2^30 - 1
};

struct LoopSlots; // failed_searches.cpp

// The handle that a search state holds. It may be zeroed or copied as a
// plain value: the slots are kept for its address, and a handle that finds
// them under another address takes its own, empty ones.
struct FailedSearches {
    LoopSlots* slots;
    std::uint64_t evictions; // records given up at the largest size, counted over the run
    // Slots at the first record and at the largest (powers of two, at
    // least 2); 0: kLoopSlotsFirst and kLoopSlotsMost. Tests make them
    // small to force growing and starting afresh.
    std::size_t first_slots;
    std::size_t most_slots;
};

// Empties the memory in constant time (a full wipe once every 8191 times).
void forget_all(FailedSearches& memory);

// Entries, bounds and counts up to 1023 and the stated ranges are kept;
// other keys are neither stored nor found. A loop's record is found when
// t_lo <= t <= t_hi.
bool recall(FailedSearches& memory, const LoopKey& key, int t, LoopRecord& record);

// Stores the record, joined with the key's record when their ranges meet
// and they leave alike, else in its place.
void remember(FailedSearches& memory, const LoopKey& key, const LoopRecord& record);

// A descent from t_hi down to t_lo: a landing at any t in (t_lo, t_hi],
// with the key's bound, leads to one at t - 1 with the same bound, its
// position's loop having found nothing. Joined with the key's record when
// they overlap.
bool recall_descent(FailedSearches& memory, const DescentKey& key, int& t_lo, int& t_hi);
void remember_descent(FailedSearches& memory, const DescentKey& key, int t_lo, int t_hi);

// Bytes of slots the memory holds now: what it has grown to.
std::size_t reserved_bytes(const FailedSearches& memory);

} // namespace search
