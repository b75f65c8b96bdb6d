#include "catalogue/catalog_index.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "os/sha256.h"

namespace catalogue {

namespace {

constexpr std::size_t kSlots = 2 * kIndexEntries; // a power of two, at most half full
constexpr std::size_t kKeyBytes = 12;
constexpr std::uint64_t kSeveral = UINT64_MAX;

enum class KeyKind : unsigned char { copy, destination, number, serial, rebuilt };

struct Key {
    unsigned char bytes[kKeyBytes];
};

// A slot is in use in the generation it was written in; a new generation
// empties the table without touching it.
struct Slot {
    std::uint32_t generation;
    unsigned char key[kKeyBytes];
    std::uint64_t value;
};

struct Index {
    Slot slots[kSlots];
    std::uint32_t generation;
    std::size_t entries;
    bool has_failed; // a key could not be hashed: no answer of the index holds
};

Index& index()
{
    static Index table; // zero-initialised: several megabytes no page of which is touched unused
    return table;
}

os::Sha256& hasher()
{
    static os::Sha256 sha;
    return sha;
}

// The key's bytes: a prefix of the SHA-256 of what tells it, so that no
// catalogue can make two of them meet by its choice of names.
Key key_of(KeyKind kind, std::uint64_t a, std::uint64_t b, const char* text)
{
    os::Sha256& sha = hasher();
    const unsigned char kind_byte = static_cast<unsigned char>(kind);
    unsigned char digest[os::kSha256Bytes] = {};
    const bool is_hashed = sha.begin() && sha.update(&kind_byte, 1) && sha.update(&a, sizeof a) &&
                           sha.update(&b, sizeof b) && sha.update(text, std::strlen(text) + 1) &&
                           sha.finish(digest);
    if (!is_hashed)
        index().has_failed = true;
    Key key{};
    std::memcpy(key.bytes, digest, kKeyBytes);
    return key;
}

// The key's slot, or the free one where it goes.
Slot& slot_of(const Key& key)
{
    Index& ix = index();
    std::uint64_t hash = 0;
    std::memcpy(&hash, key.bytes, sizeof hash);
    for (std::size_t probe = 0;; ++probe) {
        Slot& slot = ix.slots[(hash + probe) & (kSlots - 1)];
        if (slot.generation != ix.generation || std::memcmp(slot.key, key.bytes, kKeyBytes) == 0)
            return slot; // ends: the table is never more than half full
    }
}

bool find(const Key& key, std::uint64_t* value)
{
    const Slot& slot = slot_of(key);
    if (slot.generation != index().generation)
        return false;
    *value = slot.value;
    return true;
}

// False when the key is new and the table holds kIndexEntries already.
bool store(const Key& key, std::uint64_t value)
{
    Index& ix = index();
    Slot& slot = slot_of(key);
    if (slot.generation != ix.generation) {
        if (ix.entries == kIndexEntries)
            return false;
        ++ix.entries;
        slot.generation = ix.generation;
        std::memcpy(slot.key, key.bytes, kKeyBytes);
    }
    slot.value = value;
    return true;
}

std::uint64_t packed(const Disk& disk) { return static_cast<std::uint64_t>(disk.run) << 32 | disk.diskette; }

Disk unpacked(std::uint64_t value)
{
    return {static_cast<std::uint32_t>(value >> 32), static_cast<std::uint32_t>(value & 0xFFFFFFFFu)};
}

std::uint32_t learnt_run(std::uint32_t diskette)
{
    std::uint64_t run = 0;
    return find(key_of(KeyKind::number, diskette, 0, ""), &run) ? static_cast<std::uint32_t>(run) : 0;
}

// A rebuilt line's run, learnt by the line's number in the file.
Key rebuilt_key(const LinePlace& place) { return key_of(KeyKind::rebuilt, place.number, 0, ""); }

Key copy_key(const Disk& disk, const CatalogLine& line)
{
    return key_of(KeyKind::copy, disk.run, disk.diskette, line.name);
}

bool learn_serial(const CatalogLine& line, const Disk& disk)
{
    if (!line.has_serial)
        return true;
    const Key key = key_of(KeyKind::serial, line.serial, 0, "");
    std::uint64_t owner = 0;
    const bool is_known = find(key, &owner);
    return store(key, is_known && owner != packed(disk) ? kSeveral : packed(disk));
}

} // namespace

void index_clear()
{
    Index& ix = index();
    ++ix.generation;
    ix.entries = 0;
    ix.has_failed = false;
}

bool has_index_failed() { return index().has_failed; }

bool index_learn(const CatalogLine& line, const LinePlace& place, char* reason, std::size_t reason_size)
{
    const bool is_rebuilt = line.action == CatalogAction::rebuilt;
    const Disk disk{is_rebuilt ? learnt_run(line.diskette) : place.run, line.diskette};
    if (disk.run == 0) {
        std::snprintf(reason, reason_size, "rebuilt diskette %" PRIu32 " that no line before lists", line.diskette);
        return false;
    }
    const bool is_copy = line.action != CatalogAction::accepted;
    const bool is_stored = store(key_of(KeyKind::number, line.diskette, 0, ""), disk.run) &&
                           (!is_rebuilt || store(rebuilt_key(place), disk.run)) &&
                           store(key_of(KeyKind::destination, 0, 0, line.destination), packed(disk)) &&
                           (!is_copy || store(copy_key(disk, line), place.number)) && learn_serial(line, disk);
    if (has_index_failed()) {
        std::snprintf(reason, reason_size, "SHA-256 failed in libcrypto");
        return false;
    }
    if (!is_stored)
        std::snprintf(reason, reason_size, "more than %zu copies, destinations, diskette numbers and serials",
                      kIndexEntries);
    return is_stored;
}

Disk index_follow(const CatalogLine& line, const LinePlace& place)
{
    std::uint64_t run = place.run;
    if (line.action == CatalogAction::rebuilt)
        static_cast<void>(find(rebuilt_key(place), &run)); // learnt with the line
    return {static_cast<std::uint32_t>(run), line.diskette};
}

bool is_newest(const Disk& disk, const CatalogLine& line, const LinePlace& place)
{
    std::uint64_t newest = 0;
    return find(copy_key(disk, line), &newest) && newest == place.number;
}

std::uint32_t last_run_of(std::uint32_t diskette) { return learnt_run(diskette); }

bool last_use_of(const char* destination, Disk* disk)
{
    std::uint64_t value = 0;
    if (!find(key_of(KeyKind::destination, 0, 0, destination), &value))
        return false;
    *disk = unpacked(value);
    return true;
}

SerialOwner owner_of(std::uint32_t serial, Disk* disk)
{
    std::uint64_t value = 0;
    if (!find(key_of(KeyKind::serial, serial, 0, ""), &value))
        return SerialOwner::none;
    if (value == kSeveral)
        return SerialOwner::several;
    *disk = unpacked(value);
    return SerialOwner::one;
}

} // namespace catalogue
