// The names a FAT root directory can hold under the file's own name, and
// FAT's case-insensitive equality of names. No system calls.
#pragma once

#include <cstdint>

namespace media {

enum class FatNameFault {
    none,
    empty,
    dot_name,          // "." or ".."
    bad_utf8,          // not UTF-8, overlong, a surrogate, past U+10FFFF
    control,           // a byte below 0x20, or 0x7F
    reserved_char,     // one of * ? " < > | : \ /
    trailing_dot_or_space, // FAT drops them: the name would change
    beyond_bmp,        // long names keep 16-bit units; mtools drops such characters
    too_long,          // more than 255 UTF-16 units
    device_name,       // CON, PRN, AUX, NUL, COM1-COM4, LPT1-LPT4: mtools skips them without a word
};

// The code point at `*p`, strictly decoded, and `*p` moved past it;
// kInvalidCodePoint (and `*p` moved by one byte) for anything but
// shortest-form UTF-8 of a scalar value.
constexpr std::uint32_t kInvalidCodePoint = 0xFFFFFFFF;
std::uint32_t next_code_point(const unsigned char** p);

// Whether `name` (NUL-terminated) can be kept as it is in a FAT directory.
FatNameFault check_fat_name(const char* name);

// A short phrase for the copy's message: "a character FAT cannot hold" ...
const char* fat_name_fault_text(FatNameFault fault);

// Equal as FAT compares names: letters without regard to case. Folded are
// ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters, each within
// its own range (so dotless i is not I); every other character, and any
// invalid byte, compares exactly.
bool fat_names_equal(const char* a, const char* b);

// A hash of the name as FAT compares it: names fat_names_equal takes for
// equal hash alike.
std::uint32_t fat_name_hash(const char* name);

} // namespace media
