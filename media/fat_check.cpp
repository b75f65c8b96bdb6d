/*
 * Looks for damage in a FAT held in memory by walking the chains of the root's entries and noting
 * in `owner` which entry claimed each cluster. A cluster claimed twice then shows as a loop or as
 * two entries sharing it. check_root_chains drives the walk through follow and stops at the first
 * damage, which describe_fat_damage puts into words; fats_agree is a separate comparison of two
 * copies. What lies inside subdirectories is not followed. `owner` is shared by all calls, so two
 * checks must not run at once.
 */
#include "media/fat_check.h"

#include <cstdio>
#include <cstring>

namespace media {

namespace {

constexpr std::size_t kEntryBytes = 32;
constexpr unsigned char kDeleted = 0xE5;
constexpr unsigned char kLongNamePart = 0x0F;
constexpr unsigned char kVolumeLabel = 0x08;

// The root entry (from 1) whose chain holds each cluster, 0 for none; a
// root has at most 65535 entries, a FAT16 at most 65526 clusters.
std::uint16_t owner[65536];

// The number is stored low byte first: bytes 0x34 0x12 give 0x1234.
std::uint32_t first_cluster(const unsigned char* entry) { return entry[26] | static_cast<std::uint32_t>(entry[27]) << 8; }

// Does not test for the end mark; check_root_chains stops at it before asking.
bool has_chain(const unsigned char* entry)
{
    const unsigned char attributes = entry[11];
    return entry[0] != kDeleted && (attributes & kLongNamePart) != kLongNamePart && (attributes & kVolumeLabel) == 0;
}

// NAME.EXT from the entry's two blank-padded fields.
void short_name(const unsigned char* entry, char* out)
{
    // `out` needs 13 bytes: 8 for the name, the dot, 3 for the extension and the final null.
    std::size_t n = 0;
    auto put = [&](const unsigned char* field, std::size_t size) {
        std::size_t length = size;
        while (length > 0 && field[length - 1] == ' ')
            --length;
        for (std::size_t i = 0; i < length; ++i) {
            unsigned char c = field[i];
            if (field == entry && i == 0 && c == 0x05)
                c = kDeleted; // a name that begins with the byte E5
            out[n++] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        }
    };
    put(entry, 8);
    const std::size_t base = n;
    out[n++] = '.';
    put(entry + 8, 3);
    // With README and a blank extension, base is 6 and n is 7 after the dot, so n goes back to 6.
    if (n == base + 1)
        n = base; // no extension, no dot
    out[n] = '\0';
}

// The chain of root entry `index` (from 1) marked as its own; the damage
// where it fails.
FatDamage follow(const FatLayout& layout, const unsigned char* fat, const unsigned char* root, std::uint16_t index)
{
    FatDamage damage{};
    const unsigned char* entry = root + (index - 1) * kEntryBytes;
    short_name(entry, damage.entry);
    // Data clusters are numbered from 2, so 2847 of them end at 2848.
    const std::uint32_t last = layout.data_clusters + 1;
    // An empty file has first cluster 0 and passes without a step. Each step marks a cluster not
    // marked before, so even a looping chain ends the walk.
    for (std::uint32_t cluster = first_cluster(entry); cluster != 0;) {
        damage.cluster = cluster;
        // Must come before the number is used as an index into `owner` and the FAT.
        if (cluster < 2 || cluster > last) {
            damage.kind = FatDamage::outside;
            return damage;
        }
        // If entry 3 runs 5, 6, 5, owner[5] is already 3 at the third step and the chain is its
        // own loop; any other index names the entry that came first.
        if (owner[cluster] != 0) {
            damage.kind = owner[cluster] == index ? FatDamage::own_chain : FatDamage::other_chain;
            short_name(root + (owner[cluster] - 1) * kEntryBytes, damage.other);
            return damage;
        }
        owner[cluster] = index;
        const std::uint32_t next = fat_entry(layout, fat, cluster);
        // Without this test a 0 would end the loop by its condition, and the damaged chain would
        // pass as whole.
        if (next == 0) {
            damage.kind = FatDamage::free_cluster;
            return damage;
        }
        // Tested before moving on, because an end mark taken as a cluster number would be reported
        // as outside.
        if (is_chain_end(layout, next))
            break;
        cluster = next;
    }
    damage.kind = FatDamage::none;
    return damage;
}

} // namespace

// Entries 0 and 1 hold the media byte and, on FAT16, the volume's state
// flags, which some systems set in one copy only: no cluster's.
bool fats_agree(const FatLayout& layout, const unsigned char* first, const unsigned char* other)
{
    // The first two entries take 3 bytes at 12 bits each and 4 bytes at 16 bits each.
    const std::size_t from = layout.type == FatType::fat12 ? 3 : 4;
    // A FAT no longer than those entries has nothing to compare, and the subtraction below would
    // wrap around.
    return layout.fat_bytes_used <= from ||
        std::memcmp(first + from, other + from, layout.fat_bytes_used - from) == 0;
}

FatDamage check_root_chains(const FatLayout& layout, const unsigned char* fat, const unsigned char* root,
                            std::size_t root_bytes)
{
    // Marks left from an earlier check would look like shared clusters.
    std::memset(owner, 0, sizeof owner);
    // The cap keeps k + 1 within 16 bits, so no entry's index wraps to 0, which means unowned.
    const std::size_t entries = root_bytes / kEntryBytes < 65535 ? root_bytes / kEntryBytes : 65535;
    for (std::size_t k = 0; k < entries; ++k) {
        const unsigned char* entry = root + k * kEntryBytes;
        if (entry[0] == 0x00)
            break; // the end mark: no entry follows
        if (!has_chain(entry))
            continue;
        const FatDamage damage = follow(layout, fat, root, static_cast<std::uint16_t>(k + 1));
        if (damage.kind != FatDamage::none)
            return damage;
    }
    return FatDamage{};
}

void describe_fat_damage(const FatDamage& d, char* out, std::size_t out_size)
{
    switch (d.kind) {
    case FatDamage::none:
        std::snprintf(out, out_size, "%s", "");
        return;
    case FatDamage::fats_differ:
        std::snprintf(out, out_size, "%s", "its FATs differ");
        return;
    case FatDamage::free_cluster:
        std::snprintf(out, out_size, "%s holds cluster %u, which its FAT calls free", d.entry,
                      static_cast<unsigned>(d.cluster));
        return;
    // `other` claimed the cluster first, so it is named first.
    case FatDamage::other_chain:
        std::snprintf(out, out_size, "%s and %s share cluster %u", d.other, d.entry,
                      static_cast<unsigned>(d.cluster));
        return;
    case FatDamage::own_chain:
        std::snprintf(out, out_size, "the chain of %s runs in a loop at cluster %u", d.entry,
                      static_cast<unsigned>(d.cluster));
        return;
    case FatDamage::outside:
        std::snprintf(out, out_size, "the chain of %s names cluster %u, which is no data cluster", d.entry,
                      static_cast<unsigned>(d.cluster));
        return;
    }
}

} // namespace media
