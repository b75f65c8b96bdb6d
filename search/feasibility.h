// The exact pre-check of the proposal search, in two levels: which sums up
// to a cap some entries of the unallocated list make (cheap), and which
// sums exactly c entries make. Fixed storage; the walk asks it before each
// enumeration and skips the pairs it rules out.
#pragma once

#include <cstdint>

#include "search/capacity.h"

namespace search {

constexpr int kReachRows = kMaxEntries + 1; // counts 0 .. kMaxEntries
constexpr std::int64_t kReachMaxCap = 32767;
constexpr int kReachWords = static_cast<int>((kReachMaxCap + 1 + 63) / 64);

// any: bit T set when some entries add up to exactly T (T <= cap).
// row[c]: bit T set when exactly c entries do; rows from `rows` on are
// empty.
struct ReachTable {
    bool any_built; // `any` holds the list's sums
    bool built;     // the rows too
    std::uint64_t rows_cost; // build_cost() of the list, 0 until asked
    std::int64_t cap;
    int rows;
    int words;
    std::uint64_t any[kReachWords];
    std::uint64_t row[kReachRows][kReachWords];
};

// Word operations that build_any() and build() do at most for this list;
// the walk weighs them against the moves of the literal search.
std::uint64_t any_cost(int nalloc, std::int64_t cap);
std::uint64_t build_cost(const std::int64_t* al, int nalloc, std::int64_t cap);

// For al[0] .. al[nalloc - 1] (not increasing, not negative) and sums
// 0 .. cap: build_any() fills `any`, build() the rows and `any`. Both
// return false, leaving the table unbuilt, when cap or nalloc is beyond its
// room or an entry is negative.
bool build_any(ReachTable& table, const std::int64_t* al, int nalloc, std::int64_t cap);
bool build(ReachTable& table, const std::int64_t* al, int nalloc, std::int64_t cap);

// Some `count` entries add up to exactly `target`. Rows built.
bool reachable(const ReachTable& table, std::int64_t target, int count);

// Some entries, of any count, add up to exactly `target`. `any` built.
bool reachable_any(const ReachTable& table, std::int64_t target);

} // namespace search
