#include "search/feasibility.h"

#include <algorithm>
#include <cstring>

namespace search {
namespace {

int words_for(std::int64_t cap)
{
    return static_cast<int>(cap / 64 + 1);
}

// Entries from `first` on are the ones that can take part in a sum up to
// cap (the list does not increase); `rows` is one past the largest count
// whose smallest entries still fit under cap.
struct Usable {
    int first;
    int rows;
};

Usable usable_entries(const std::int64_t* al, int nalloc, std::int64_t cap)
{
    int first = 0;
    while (first < nalloc && al[first] > cap)
        ++first;
    int count = 0;
    std::int64_t smallest = 0;
    for (int j = nalloc - 1; j >= first && smallest + al[j] <= cap; --j) {
        smallest += al[j];
        ++count;
    }
    return {first, count + 1};
}

// row[c] |= row[c - 1] shifted up by `units` bits, cut at the cap.
void add_shifted(ReachTable& t, int c, std::int64_t units)
{
    const int q = static_cast<int>(units / 64);
    const int r = static_cast<int>(units % 64);
    const std::uint64_t* src = t.row[c - 1];
    std::uint64_t* dst = t.row[c];
    const int from = t.lo[c - 1] + q;
    if (from >= t.words)
        return;
    const int to = std::min(t.words - 1, t.hi[c - 1] + q + (r != 0 ? 1 : 0));
    if (r == 0) {
        for (int w = from; w <= to; ++w)
            dst[w] |= src[w - q];
    } else {
        dst[from] |= src[from - q] << r;
        for (int w = from + 1; w <= to; ++w)
            dst[w] |= (src[w - q] << r) | (src[w - q - 1] >> (64 - r));
    }
    const int cap_bits = static_cast<int>(t.cap % 64);
    if (to == t.words - 1 && cap_bits != 63)
        dst[to] &= (std::uint64_t{1} << (cap_bits + 1)) - 1;
    if (t.lo[c] > t.hi[c]) {
        t.lo[c] = from;
        t.hi[c] = to;
    } else {
        t.lo[c] = std::min(t.lo[c], from);
        t.hi[c] = std::max(t.hi[c], to);
    }
}

} // namespace

std::uint64_t build_cost(const std::int64_t* al, int nalloc, std::int64_t cap)
{
    if (cap < 0 || cap > kReachMaxCap)
        return 0;
    const Usable u = usable_entries(al, nalloc, cap);
    const std::uint64_t words = static_cast<std::uint64_t>(words_for(cap));
    std::uint64_t cost = 0;
    for (int done = 0; done < nalloc - u.first; ++done)
        cost += static_cast<std::uint64_t>(std::min(done + 1, u.rows - 1)) * words;
    return cost + static_cast<std::uint64_t>(u.rows) * words;
}

bool build(ReachTable& t, const std::int64_t* al, int nalloc, std::int64_t cap)
{
    t.built = false;
    if (cap < 0 || cap > kReachMaxCap || nalloc < 0 || nalloc >= kReachRows)
        return false;
    for (int j = 0; j < nalloc; ++j)
        if (al[j] < 0)
            return false;

    const Usable u = usable_entries(al, nalloc, cap);
    t.cap = cap;
    t.rows = u.rows;
    t.words = words_for(cap);
    const std::size_t row_bytes = static_cast<std::size_t>(t.words) * sizeof(std::uint64_t);
    for (int c = 0; c < t.rows; ++c) {
        std::memset(t.row[c], 0, row_bytes);
        t.lo[c] = 1;
        t.hi[c] = 0;
    }
    t.row[0][0] = 1;
    t.lo[0] = 0;
    t.hi[0] = 0;

    // Smallest entries first, so that each row's word range stays as narrow
    // as the sums it can hold.
    int done = 0;
    for (int j = nalloc - 1; j >= u.first; --j, ++done) {
        for (int c = std::min(done + 1, t.rows - 1); c >= 1; --c)
            if (t.lo[c - 1] <= t.hi[c - 1])
                add_shifted(t, c, al[j]);
    }

    std::memset(t.any, 0, row_bytes);
    for (int c = 0; c < t.rows; ++c)
        for (int w = t.lo[c]; w <= t.hi[c]; ++w)
            t.any[w] |= t.row[c][w];
    t.built = true;
    return true;
}

bool reachable(const ReachTable& t, std::int64_t target, int count)
{
    if (target < 0 || target > t.cap || count < 0 || count >= t.rows)
        return false;
    return (t.row[count][target / 64] >> (target % 64)) & 1u;
}

bool reachable_any(const ReachTable& t, std::int64_t target)
{
    if (target < 0 || target > t.cap)
        return false;
    return (t.any[target / 64] >> (target % 64)) & 1u;
}

} // namespace search
