#include "search/failed_searches.h"

#include <cstring>
#include <limits>

namespace search {
namespace {

constexpr std::uint64_t kField = 1023;
constexpr std::uint64_t kKeyBits = (std::uint64_t{1} << 30) - 1;

bool keepable(int entry, int bound, std::int64_t target, int count)
{
    return entry >= 0 && bound >= 0 && count >= 0 && static_cast<std::uint64_t>(entry) <= kField
        && static_cast<std::uint64_t>(bound) <= kField && static_cast<std::uint64_t>(count) <= kField
        && target >= std::numeric_limits<std::int32_t>::min() && target <= std::numeric_limits<std::int32_t>::max();
}

std::uint64_t key_of(int entry, int bound, int count)
{
    return static_cast<std::uint64_t>(entry) | static_cast<std::uint64_t>(bound) << 10
        | static_cast<std::uint64_t>(count) << 20;
}

std::uint64_t hash_of(std::uint64_t key, std::int64_t target)
{
    std::uint64_t h = (key ^ static_cast<std::uint64_t>(target) << 32) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return h * 0xBF58476D1CE4E5B9ull;
}

FailedBucket& bucket_of(FailedSearches& table, std::uint64_t hash)
{
    return table.bucket[(hash >> 40) & (kFailedBuckets - 1)];
}

} // namespace

void forget_all(FailedSearches& table)
{
    ++table.stamp;
    if (table.stamp + 1 == 0) { // the stamp of a slot in use would be 0: wipe
        std::memset(table.bucket, 0, sizeof table.bucket);
        table.stamp = 0;
    }
}

bool recall(FailedSearches& table, int entry, int bound, std::int64_t target, int count, Failure& failure)
{
    if (!keepable(entry, bound, target, count))
        return false;
    const std::uint64_t key = key_of(entry, bound, count);
    const std::uint32_t live = table.stamp + 1;
    for (const FailedSlot& s : bucket_of(table, hash_of(key, target)).slot)
        if (s.stamp == live && s.target == target && (s.packed & kKeyBits) == key) {
            failure.bound_left = static_cast<int>(s.packed >> 30 & kField);
            failure.first = static_cast<int>(s.packed >> 40 & kField);
            failure.second = static_cast<int>(s.packed >> 50 & kField);
            return true;
        }
    return false;
}

void remember(FailedSearches& table, int entry, int bound, std::int64_t target, int count, const Failure& failure)
{
    if (!keepable(entry, bound, target, count)
        || !keepable(failure.bound_left, failure.first, 0, failure.second))
        return;
    const std::uint64_t key = key_of(entry, bound, count);
    const std::uint64_t hash = hash_of(key, target);
    const std::uint32_t live = table.stamp + 1;
    FailedBucket& b = bucket_of(table, hash);
    // The slot of the same call, else a free one, else the one the hash
    // picks.
    FailedSlot* slot = nullptr;
    for (FailedSlot& s : b.slot)
        if (s.stamp == live && s.target == target && (s.packed & kKeyBits) == key)
            slot = &s;
    for (FailedSlot& s : b.slot)
        if (slot == nullptr && s.stamp != live)
            slot = &s;
    if (slot == nullptr)
        slot = &b.slot[hash & (kSlotsPerBucket - 1)];
    slot->target = static_cast<std::int32_t>(target);
    slot->stamp = live;
    slot->packed = key | static_cast<std::uint64_t>(failure.bound_left) << 30
        | static_cast<std::uint64_t>(failure.first) << 40 | static_cast<std::uint64_t>(failure.second) << 50;
}

} // namespace search
