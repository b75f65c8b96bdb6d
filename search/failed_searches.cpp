#include "search/failed_searches.h"

#include <cstring>

namespace search {
namespace {

constexpr std::uint32_t kMask = kFailedSlots - 1;
constexpr std::int32_t kFull = kFailedSlots / 4 * 3;

std::uint32_t slot_of(int entry, int bound, std::int64_t target, int count)
{
    std::uint64_t h = static_cast<std::uint64_t>(target) * 0x9E3779B97F4A7C15ull;
    h ^= (static_cast<std::uint64_t>(entry) << 40) ^ (static_cast<std::uint64_t>(bound) << 20)
        ^ static_cast<std::uint64_t>(count);
    h *= 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::uint32_t>(h >> 40) & kMask;
}

bool same(const FailedSlot& s, int entry, int bound, std::int64_t target, int count)
{
    return s.target == target && s.entry == entry && s.bound == bound && s.count == count;
}

} // namespace

void forget_all(FailedSearches& table)
{
    ++table.stamp;
    if (table.stamp + 1 == 0) { // the stamp of a slot in use would be 0: wipe
        std::memset(table.slot, 0, sizeof table.slot);
        table.stamp = 0;
    }
    table.used = 0;
}

const FailedSlot* recall(FailedSearches& table, int entry, int bound, std::int64_t target, int count)
{
    ++table.lookups;
    const std::uint32_t live = table.stamp + 1;
    for (std::uint32_t k = slot_of(entry, bound, target, count);; k = (k + 1) & kMask) {
        const FailedSlot& s = table.slot[k];
        if (s.stamp != live)
            return nullptr;
        if (same(s, entry, bound, target, count))
            return &s;
    }
}

void remember(FailedSearches& table, int entry, int bound, std::int64_t target, int count, int bound_left,
              int exit_entry, int exit_run)
{
    if (table.used >= kFull)
        forget_all(table);
    const std::uint32_t live = table.stamp + 1;
    std::uint32_t k = slot_of(entry, bound, target, count);
    while (table.slot[k].stamp == live) {
        if (same(table.slot[k], entry, bound, target, count))
            return;
        k = (k + 1) & kMask;
    }
    FailedSlot& s = table.slot[k];
    s.target = target;
    s.stamp = live;
    s.entry = static_cast<std::int16_t>(entry);
    s.bound = static_cast<std::int16_t>(bound);
    s.count = static_cast<std::int16_t>(count);
    s.bound_left = static_cast<std::int16_t>(bound_left);
    s.exit_entry = static_cast<std::int16_t>(exit_entry);
    s.exit_run = static_cast<std::int16_t>(exit_run);
    ++table.used;
}

} // namespace search
