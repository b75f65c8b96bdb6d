// A FAT root directory as mtools fills it in long-name mode, with its
// default code page 850: how many 32-byte entries a name takes, the name the
// medium then lists, and the entries a root has free. No system calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/fat_image.h"
#include "os/limits.h"

namespace media {

constexpr int kNameUnitsPerEntry = 13; // UTF-16 units a long-name entry holds

struct FatNaming {
    int entries;      // root entries the name takes
    bool is_known;    // false: mtools may store a short name with a character
                      // transliterated; `entries` is then the most it takes
    bool is_exact;    // known, and the medium lists the name byte for byte
    char listed[os::kNameBytes]; // known: the name as the medium lists it
};

// `name` must be one check_fat_name accepts. A name that fits 8.3 (one dot
// at most, base of 1 to 8 and extension of up to 3 characters, each of the
// short-name set, neither part mixing upper and lower case) is a short entry
// alone, stored in upper case with a lower-case mark for each part that had
// lower-case letters, which lowers only ASCII letters again when listed;
// every other name takes one entry per 13 UTF-16 units of its long name and
// its short entry, and is listed exactly.
FatNaming fat_naming(const char* name);

// One short entry and one per 13 UTF-16 units of `name` (valid UTF-8 of the
// Basic Multilingual Plane).
int long_name_entries(const char* name);

// The character code page 850 has at `byte` (0x80 .. 0xFF; below, ASCII).
std::uint32_t cp850_code_point(unsigned char byte);

// Appends the UTF-8 of `c` at out[*at], when it fits with a NUL in `size`.
void append_utf8(std::uint32_t c, char* out, std::size_t size, std::size_t* at);

// The free entries among the `entry_count` 32-byte entries of `root`: those
// marked deleted (0xE5) and every one from the first never used (0x00) on.
int count_free_entries(const unsigned char* root, std::size_t entry_count);

} // namespace media
