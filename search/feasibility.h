// The exact pre-check of the proposal search: which sums up to a cap can be
// made with exactly c entries of the unallocated list. Fixed storage; the
// walk asks it before each enumeration and skips the pairs it rules out.
#pragma once

#include <cstdint>

namespace search {

constexpr int kReachRows = 1001; // counts 0 .. 1000
constexpr std::int64_t kReachMaxCap = 32767;
constexpr int kReachWords = static_cast<int>((kReachMaxCap + 1 + 63) / 64);

// row[c]: bit T set when some c entries add up to exactly T (T <= cap).
// Rows from `rows` on are empty; lo[c] .. hi[c] is the word range of row c
// that can hold bits (lo > hi: empty row).
struct ReachTable {
    bool built;
    std::int64_t cap;
    int rows;
    int words;
    int lo[kReachRows];
    int hi[kReachRows];
    std::uint64_t any[kReachWords]; // union of all rows
    std::uint64_t row[kReachRows][kReachWords];
};

// Word operations that build() will do at most for this list; the walk
// weighs it against the moves of the literal search.
std::uint64_t build_cost(const std::int64_t* al, int nalloc, std::int64_t cap);

// Fills the table for al[0] .. al[nalloc - 1] (not increasing, not negative)
// and sums 0 .. cap. Returns false, leaving it unbuilt, when cap or nalloc
// is beyond its room or an entry is negative.
bool build(ReachTable& table, const std::int64_t* al, int nalloc, std::int64_t cap);

// Some `count` entries add up to exactly `target`. Table built.
bool reachable(const ReachTable& table, std::int64_t target, int count);

// Some entries, of any count, add up to exactly `target`. Table built.
bool reachable_any(const ReachTable& table, std::int64_t target);

} // namespace search
