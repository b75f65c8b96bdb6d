#include "search/feasibility.h"

#include <algorithm>
#include <cstring>

namespace search {
namespace {

int words_for(std::int64_t cap)
{
    return static_cast<int>(cap / 64 + 1);
}

bool fits(const std::int64_t* al, int nalloc, std::int64_t cap)
{
    if (cap < 0 || cap > kReachMaxCap || nalloc < 0 || nalloc >= kReachRows)
        return false;
    for (int j = 0; j < nalloc; ++j)
        if (al[j] < 0)
            return false;
    return true;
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

std::uint64_t last_word_mask(std::int64_t cap)
{
    const int bits = static_cast<int>(cap % 64) + 1;
    return bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

// dst[from .. to] |= src shifted up by q words and r bits. Goes down from
// the top, so dst may be src itself.
void or_shifted(std::uint64_t* dst, const std::uint64_t* src, int from, int to, int q, int r)
{
    if (r == 0) {
        for (int w = to; w >= from; --w)
            dst[w] |= src[w - q];
        return;
    }
    for (int w = to; w > from; --w)
        dst[w] |= (src[w - q] << r) | (src[w - q - 1] >> (64 - r));
    std::uint64_t bottom = src[from - q] << r;
    if (from - q > 0) // the top bits of the word below move up into this one
        bottom |= src[from - q - 1] >> (64 - r);
    dst[from] |= bottom;
}

} // namespace

std::uint64_t any_cost(int nalloc, std::int64_t cap)
{
    if (cap < 0 || cap > kReachMaxCap)
        return 0;
    return static_cast<std::uint64_t>(nalloc + 1) * static_cast<std::uint64_t>(words_for(cap));
}

namespace {

// Calls bundle(count, units) for the equal entries of the list in bundles
// of 1, 2, 4, ... entries and the rest: every number of entries of a group
// is one set of its bundles, so a 0/1 pass over the bundles reaches exactly
// the (count, sum) pairs that one over the entries would, in far fewer
// passes when entries repeat. Smallest entries first, but the empty ones
// last, so that they do not widen every row before the others come.
template <typename Bundle>
void for_each_bundle(const std::int64_t* al, int first, int nalloc, Bundle bundle)
{
    int empty_from = nalloc;
    while (empty_from > first && al[empty_from - 1] == 0)
        --empty_from;
    auto group = [&](std::int64_t units, int left) {
        for (int size = 1; left > 0; size *= 2) {
            const int take = std::min(size, left);
            bundle(take, units * take);
            left -= take;
        }
    };
    int j = empty_from - 1;
    while (j >= first) {
        const std::int64_t units = al[j];
        int left = 0;
        while (j >= first && al[j] == units) {
            --j;
            ++left;
        }
        group(units, left);
    }
    group(0, nalloc - empty_from);
}

} // namespace

std::uint64_t build_cost(const std::int64_t* al, int nalloc, std::int64_t cap)
{
    if (cap < 0 || cap > kReachMaxCap)
        return 0;
    const Usable u = usable_entries(al, nalloc, cap);
    const std::uint64_t words = static_cast<std::uint64_t>(words_for(cap));
    std::uint64_t cost = static_cast<std::uint64_t>(u.rows) * words;
    int counted = 0;
    for_each_bundle(al, u.first, nalloc, [&](int count, std::int64_t) {
        const int top = std::min(counted + count, u.rows - 1);
        if (top >= count)
            cost += static_cast<std::uint64_t>(top - count + 1) * words;
        counted += count;
    });
    return cost;
}

bool build_any(ReachTable& t, const std::int64_t* al, int nalloc, std::int64_t cap)
{
    t.any_built = false;
    t.built = false;
    if (!fits(al, nalloc, cap))
        return false;
    t.cap = cap;
    t.words = words_for(cap);
    std::memset(t.any, 0, static_cast<std::size_t>(t.words) * sizeof(std::uint64_t));
    t.any[0] = 1;
    const std::uint64_t mask = last_word_mask(cap);
    std::int64_t top = 0; // highest sum so far, up to cap
    for (int j = nalloc - 1; j >= 0; --j) {
        const std::int64_t units = al[j];
        if (units == 0 || units > cap)
            continue;
        top = std::min(cap, top + units);
        or_shifted(t.any, t.any, static_cast<int>(units / 64), static_cast<int>(top / 64),
                   static_cast<int>(units / 64), static_cast<int>(units % 64));
        t.any[t.words - 1] &= mask;
    }
    t.any_built = true;
    return true;
}

bool build(ReachTable& t, const std::int64_t* al, int nalloc, std::int64_t cap)
{
    t.any_built = false;
    t.built = false;
    if (!fits(al, nalloc, cap))
        return false;

    const Usable u = usable_entries(al, nalloc, cap);
    t.cap = cap;
    t.rows = u.rows;
    t.words = words_for(cap);
    const std::size_t row_bytes = static_cast<std::size_t>(t.words) * sizeof(std::uint64_t);
    // The smallest and largest sum that each row holds.
    std::int64_t low_sum[kReachRows];
    std::int64_t high_sum[kReachRows];
    for (int c = 0; c < t.rows; ++c) {
        std::memset(t.row[c], 0, row_bytes);
        low_sum[c] = cap + 1;
        high_sum[c] = -1;
    }
    t.row[0][0] = 1;
    low_sum[0] = 0;
    high_sum[0] = 0;
    const std::uint64_t mask = last_word_mask(cap);

    // Smallest entries first, so that each row's range stays as narrow as
    // the sums it can hold. Rows go down, so that a bundle is used once.
    int counted = 0;
    for_each_bundle(al, u.first, nalloc, [&](int count, std::int64_t units) {
        const int q = static_cast<int>(units / 64);
        const int r = static_cast<int>(units % 64);
        for (int c = std::min(counted + count, t.rows - 1); c >= count; --c) {
            const int from = c - count;
            const std::int64_t low = low_sum[from] + units;
            if (high_sum[from] < 0 || low > cap)
                continue;
            const std::int64_t high = std::min(cap, high_sum[from] + units);
            or_shifted(t.row[c], t.row[from], static_cast<int>(low / 64), static_cast<int>(high / 64), q, r);
            if (high / 64 == t.words - 1)
                t.row[c][t.words - 1] &= mask;
            low_sum[c] = std::min(low_sum[c], low);
            high_sum[c] = std::max(high_sum[c], high);
        }
        counted += count;
    });

    std::memset(t.any, 0, row_bytes);
    for (int c = 0; c < t.rows; ++c)
        for (std::int64_t w = low_sum[c] / 64; w <= high_sum[c] / 64 && high_sum[c] >= 0; ++w)
            t.any[w] |= t.row[c][w];
    t.any_built = true;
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
