// Whether an image's FAT can be trusted with a write: its copies agree, and
// the chain of every file and directory of the root runs only through
// clusters the FAT gives it and no other. A FAT that is zeroed or
// overwritten would otherwise offer a file's clusters as free. No system
// calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/fat_image.h"

namespace media {

struct FatDamage {
    enum Kind {
        none,
        fats_differ,   // a FAT copy differs from the first
        free_cluster,  // `entry`'s chain holds `cluster`, which the FAT calls free
        other_chain,   // `entry`'s chain runs into `other`'s at `cluster`
        own_chain,     // `entry`'s chain runs into itself at `cluster` (a loop)
        outside,       // `entry`'s chain names `cluster`, no data cluster (or a bad one)
    } kind;
    char entry[13];    // the root entry's short name, NAME.EXT, '?' for what is no ASCII
    char other[13];
    std::uint32_t cluster;
};

// The clusters' entries of the first FAT and of another copy (each given as
// its first fat_bytes_used bytes): equal.
bool fats_agree(const FatLayout& layout, const unsigned char* first, const unsigned char* other);

// Follows the chain of each entry of the root directory `root` (`root_bytes`
// bytes, 32 an entry, up to its end mark) through the first FAT `fat`
// (fat_bytes_used bytes). Deleted entries, long-name parts and the volume
// label have none.
FatDamage check_root_chains(const FatLayout& layout, const unsigned char* fat, const unsigned char* root,
                            std::size_t root_bytes);

// The damage in the words of a message, "its FATs differ" ...; "" for none.
void describe_fat_damage(const FatDamage& damage, char* out, std::size_t out_size);

} // namespace media
