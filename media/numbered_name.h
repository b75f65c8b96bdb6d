// Numbered drive names: in a drive setting, every run of '#' in the last
// path component stands for the diskette's number, zero-padded to the run's
// length ("out/disk##.img" -> "out/disk07.img"; a longer number is written
// in full: "disk##" -> "disk100"). '#' in earlier components is literal; a
// trailing '/' does not make an empty last component. No system calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace media {

constexpr std::uint64_t kFirstNumberDefault = 1;
constexpr std::uint64_t kFirstNumberMax = 999999999;

// ZEB_FIRST_NUMBER: unset (null) or empty gives kFirstNumberDefault; else
// decimal digits only (no sign, no space), at most kFirstNumberMax. False,
// `out` untouched, on any other text.
bool parse_first_number(const char* text, std::uint64_t* out);

// The number diskette #d (1-based) takes in names.
std::uint64_t diskette_number(std::uint64_t first_number, int d);

// Whether the setting's last component holds a '#'.
bool is_numbered(const char* setting);

// `setting` with every run of '#' in its last component replaced by
// `number`, into out (out_size bytes, at most kPathBytes). False, `out`
// untouched, when the result would not fit in out_size - 1 bytes.
bool numbered_name(const char* setting, std::uint64_t number, char* out, std::size_t out_size);

} // namespace media
