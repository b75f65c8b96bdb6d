// The search state the proposal search works on: the unallocated list, the
// combination and its target. Unit counts, sums and targets are 64-bit.
#pragma once

#include <cstdint>

namespace search {

constexpr int kMaxEntries = 1000;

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
};

} // namespace search
