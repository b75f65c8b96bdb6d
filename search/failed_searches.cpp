#include "search/failed_searches.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace search {

// A slot: the key with the epoch it was stored in, and its record. A slot
// whose epoch is not the memory's is free.
struct Slot {
    std::uint64_t key;
    std::uint64_t value;
};
static_assert(sizeof(Slot) == kLoopSlotBytes, "slot size as stated");

// Slots come zeroed from calloc, which leaves fresh pages to the system
// to zero as they are first touched: reserving costs nothing up front.
struct FreeSlots {
    void operator()(Slot* slots) const { std::free(slots); }
};
using SlotArray = std::unique_ptr<Slot[], FreeSlots>;

struct LoopSlots {
    const FailedSearches* owner = nullptr;
    SlotArray slot;        // null until the first record
    std::size_t size = 0;  // 2^size_bits
    int size_bits = 0;
    std::size_t live = 0;  // slots of this epoch
    std::uint64_t epoch = 1;
};

namespace {

constexpr int kField = 10; // bits of an entry, bound, count or range end
constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << kField) - 1;
constexpr int kLoopTargetBits = 20;
constexpr int kLineSumBits = 30;
constexpr int kKindBit = 3 * kField + kLoopTargetBits; // set for descents
constexpr int kKeyBits = kKindBit + 1;
constexpr std::uint64_t kKeyMask = (std::uint64_t{1} << kKeyBits) - 1;
constexpr std::uint64_t kEpochs = std::uint64_t{1} << (64 - kKeyBits);
static_assert(2 * kField + kLineSumBits <= kKindBit, "a descent's key fits beside the kind");

// Every handle's slots, owned here so that zeroing a handle loses nothing;
// freed when the program ends.
std::vector<std::unique_ptr<LoopSlots>>& all_slots()
{
    static std::vector<std::unique_ptr<LoopSlots>> slots;
    return slots;
}

bool is_attached(const FailedSearches& memory)
{
    return memory.slots != nullptr && memory.slots->owner == &memory;
}

// The slots kept for this handle's address, or new ones; none reserved
// yet, so that the handle's bounds hold from its first record on.
LoopSlots& attach(FailedSearches& memory)
{
    auto& all = all_slots();
    auto mine = std::find_if(all.begin(), all.end(), [&](const auto& s) { return s->owner == &memory; });
    if (mine == all.end()) {
        all.push_back(std::make_unique<LoopSlots>());
        mine = all.end() - 1;
    }
    **mine = LoopSlots{};
    (*mine)->owner = &memory;
    memory.slots = mine->get();
    return *memory.slots;
}

bool fits_field(int value)
{
    return value >= 0 && static_cast<std::uint64_t>(value) <= kFieldMask;
}

bool is_keepable(const LoopKey& key)
{
    return fits_field(key.run) && fits_field(key.bound) && fits_field(key.count) && key.target >= 0
        && key.target < (std::int64_t{1} << kLoopTargetBits);
}

bool is_keepable(const DescentKey& key)
{
    return fits_field(key.bound) && fits_field(key.end) && key.line_sum >= 0
        && key.line_sum < (std::int64_t{1} << kLineSumBits);
}

bool is_keepable(const LoopRecord& r)
{
    return fits_field(r.t_lo) && fits_field(r.t_hi) && fits_field(r.bound_left) && fits_field(r.entry.value)
        && fits_field(r.t_out.value);
}

std::uint64_t field(std::int64_t value, int at)
{
    return static_cast<std::uint64_t>(value) << at;
}

std::uint64_t key_word(const LoopKey& key)
{
    return field(key.run, 0) | field(key.bound, kField) | field(key.count, 2 * kField)
        | field(key.target, 3 * kField);
}

std::uint64_t key_word(const DescentKey& key)
{
    return field(key.bound, 0) | field(key.end, kField) | field(key.line_sum, 2 * kField) | field(1, kKindBit);
}

std::uint64_t value_word(const LoopRecord& r)
{
    return field(r.t_lo, 0) | field(r.t_hi, kField) | field(r.bound_left, 2 * kField)
        | field(r.entry.value, 3 * kField) | field(r.t_out.value, 4 * kField)
        | static_cast<std::uint64_t>(r.entry.from_t) << (5 * kField)
        | static_cast<std::uint64_t>(r.t_out.from_t) << (5 * kField + 1);
}

LoopRecord record_of(std::uint64_t word)
{
    const auto part = [&](int at) { return static_cast<int>(word >> at & kFieldMask); };
    const auto flag = [&](int at) { return (word >> at & 1) != 0; };
    return {part(0), part(kField), part(2 * kField), {part(3 * kField), flag(5 * kField)},
            {part(4 * kField), flag(5 * kField + 1)}};
}

// The top bits of the hash: a slot's home in the table of twice the size
// is twice its home here, or one more, so growing writes in order.
std::size_t home_of(const LoopSlots& s, std::uint64_t key)
{
    std::uint64_t h = (key & kKeyMask) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(h >> (64 - s.size_bits));
}

// Empty slots, or none when the system has no memory for them (kept as
// they were).
SlotArray zeroed_slots(std::size_t count)
{
    return SlotArray(static_cast<Slot*>(std::calloc(count, sizeof(Slot))));
}

void take_slots(LoopSlots& s, SlotArray slots, std::size_t count)
{
    s.slot = std::move(slots);
    s.size = count;
    s.size_bits = 0;
    while (std::size_t{1} << s.size_bits < count)
        ++s.size_bits;
}

bool is_live(const LoopSlots& s, const Slot& slot)
{
    return slot.key >> kKeyBits == s.epoch;
}

// The slot holding `key`, or the free slot where it would go. Half of the
// slots at most are live, so the probe ends soon.
Slot& probe(LoopSlots& s, std::uint64_t key)
{
    const std::size_t mask = s.size - 1;
    for (std::size_t at = home_of(s, key);; at = (at + 1) & mask) {
        Slot& slot = s.slot[at];
        if (slot.key == key || !is_live(s, slot))
            return slot;
    }
}

// Twice the slots, the live ones moved over; false when the system has no
// memory for them.
bool grow(LoopSlots& s)
{
    const std::size_t held_size = s.size;
    SlotArray bigger = zeroed_slots(held_size * 2);
    if (!bigger)
        return false;
    SlotArray held = std::move(s.slot);
    take_slots(s, std::move(bigger), held_size * 2);
    for (std::size_t at = 0; at < held_size; ++at)
        if (is_live(s, held[at]))
            probe(s, held[at].key) = held[at];
    return true;
}

// The new record, widened by the old one when both leave alike and their
// ranges meet: every t of either range is then covered.
LoopRecord joined(const LoopRecord& old, const LoopRecord& added)
{
    const bool alike = old.bound_left == added.bound_left && old.entry == added.entry && old.t_out == added.t_out;
    if (!alike || added.t_lo > old.t_hi + 1 || old.t_lo > added.t_hi + 1)
        return added;
    LoopRecord r = added;
    r.t_lo = std::min(old.t_lo, added.t_lo);
    r.t_hi = std::max(old.t_hi, added.t_hi);
    return r;
}

// The live slot of this key (without epoch), or null.
const Slot* find(FailedSearches& memory, std::uint64_t key)
{
    if (!is_attached(memory) || memory.slots->live == 0)
        return nullptr;
    LoopSlots& s = *memory.slots;
    const Slot& slot = probe(s, key | s.epoch << kKeyBits);
    return is_live(s, slot) ? &slot : nullptr;
}

std::size_t power_of_two_from(std::size_t slots)
{
    std::size_t power = 2;
    while (power < slots)
        power *= 2;
    return power;
}

std::size_t slots_at_first(const FailedSearches& memory)
{
    return memory.first_slots != 0 ? power_of_two_from(memory.first_slots) : kLoopSlotsFirst;
}

std::size_t slots_at_most(const FailedSearches& memory)
{
    const std::size_t most = memory.most_slots != 0 ? power_of_two_from(memory.most_slots) : kLoopSlotsMost;
    return std::max(most, slots_at_first(memory));
}

// Stores `value` under `key` (without epoch), or join(old value) when the
// key is held.
template <typename Join>
void store(FailedSearches& memory, std::uint64_t key, std::uint64_t value, Join join)
{
    LoopSlots& s = is_attached(memory) ? *memory.slots : attach(memory);
    if (!s.slot) {
        SlotArray first = zeroed_slots(slots_at_first(memory));
        if (!first)
            return; // not kept: the search goes on without it
        take_slots(s, std::move(first), slots_at_first(memory));
    }
    Slot* slot = &probe(s, key | s.epoch << kKeyBits);
    if (is_live(s, *slot)) {
        slot->value = join(slot->value);
        return;
    }
    if (s.live + 1 > s.size / 2) {
        if (s.size >= slots_at_most(memory) || !grow(s)) { // full at the largest size (or no memory): afresh
            memory.evictions += s.live;
            forget_all(memory);
        }
        slot = &probe(s, key | s.epoch << kKeyBits);
    }
    *slot = {key | s.epoch << kKeyBits, value};
    ++s.live;
}

} // namespace

void forget_all(FailedSearches& memory)
{
    if (!is_attached(memory))
        return; // attaching empties them
    LoopSlots& s = *memory.slots;
    s.live = 0;
    if (++s.epoch == kEpochs) {
        std::fill(s.slot.get(), s.slot.get() + s.size, Slot{0, 0});
        s.epoch = 1;
    }
}

bool recall(FailedSearches& memory, const LoopKey& key, int t, LoopRecord& record)
{
    const Slot* slot = is_keepable(key) ? find(memory, key_word(key)) : nullptr;
    if (slot == nullptr)
        return false;
    record = record_of(slot->value);
    return record.t_lo <= t && t <= record.t_hi;
}

void remember(FailedSearches& memory, const LoopKey& key, const LoopRecord& record)
{
    if (!is_keepable(key) || !is_keepable(record))
        return;
    store(memory, key_word(key), value_word(record),
          [&](std::uint64_t held) { return value_word(joined(record_of(held), record)); });
}

bool recall_descent(FailedSearches& memory, const DescentKey& key, int& t_lo, int& t_hi)
{
    const Slot* slot = is_keepable(key) ? find(memory, key_word(key)) : nullptr;
    if (slot == nullptr)
        return false;
    t_lo = static_cast<int>(slot->value & kFieldMask);
    t_hi = static_cast<int>(slot->value >> kField & kFieldMask);
    return true;
}

void remember_descent(FailedSearches& memory, const DescentKey& key, int t_lo, int t_hi)
{
    if (!is_keepable(key) || !fits_field(t_lo) || !fits_field(t_hi))
        return;
    // Overlapping descents make one: every landing of either leads down to
    // the lower end.
    store(memory, key_word(key), field(t_lo, 0) | field(t_hi, kField), [&](std::uint64_t held) {
        const int held_lo = static_cast<int>(held & kFieldMask);
        const int held_hi = static_cast<int>(held >> kField & kFieldMask);
        if (held_lo > t_hi || t_lo > held_hi)
            return field(t_lo, 0) | field(t_hi, kField);
        return field(std::min(t_lo, held_lo), 0) | field(std::max(t_hi, held_hi), kField);
    });
}

std::size_t reserved_bytes(const FailedSearches& memory)
{
    return is_attached(memory) ? memory.slots->size * kLoopSlotBytes : 0;
}

} // namespace search
