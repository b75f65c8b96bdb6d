/*
 * Tells whether a UTF-8 name can stand in a FAT directory, and compares and hashes names without
 * regard to case. The check, the comparison and the hash all walk a name through next_code_point,
 * which moves the caller's pointer on by at least one byte, so their loops end. Comparison and
 * hash share fold and both fall back to single bytes on invalid UTF-8; a change to either must be
 * made in both, or equal names would hash apart. Nothing is kept between calls.
 */
#include "media/fat_name.h"

#include <cstdint>
#include <cstring>

namespace media {

namespace {

constexpr int kMaxUnits = 255;

// Upper case within the folded ranges; pairs of a capital at an even (or,
// where noted, odd) code point and its small letter next to it.
std::uint32_t fold(std::uint32_t c)
{
    // Clearing the low bit takes 0x101 to 0x100; odd_upper takes 0x13A to 0x139. A capital comes
    // back unchanged from its own helper.
    auto even_upper = [](std::uint32_t v) { return v & ~1u; };
    auto odd_upper = [](std::uint32_t v) { return (v & 1u) != 0 ? v : v - 1; };
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    if (c < 0xE0)
        return c;
    // 0xF7 is the division sign; subtracting 0x20 would make it equal to the multiplication sign
    // 0xD7.
    if (c <= 0xFE)
        return c == 0xF7 ? c : c - 0x20;
    if (c == 0xFF)
        return 0x178;
    // 0x130 and 0x131 are no pair: even_upper would make dotless i equal to dotted capital I.
    if (c >= 0x100 && c <= 0x137)
        return c == 0x130 || c == 0x131 ? c : even_upper(c);
    if (c >= 0x139 && c <= 0x148)
        return odd_upper(c);
    if (c >= 0x14A && c <= 0x177)
        return even_upper(c);
    if (c >= 0x179 && c <= 0x17E)
        return odd_upper(c);
    if (c == 0x3AC)
        return 0x386;
    if (c >= 0x3AD && c <= 0x3AF)
        return c - 0x25;
    // Final sigma folds to the same capital as 0x3C3. It must be tested before the range below,
    // which would give 0x3A2, no letter at all.
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x3B1 && c <= 0x3CB)
        return c - 0x20;
    if (c == 0x3CC)
        return 0x38C;
    if (c == 0x3CD || c == 0x3CE)
        return c - 0x3F;
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF))
        return even_upper(c);
    if (c >= 0x4C1 && c <= 0x4CE)
        return odd_upper(c);
    if (c == 0x4CF)
        return 0x4C0;
    return c;
}

// The names DOS gives its devices, which mtools will not give a file (a
// name with an extension it takes).
bool is_device_name(const char* name)
{
    static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                           "COM3", "COM4", "LPT1", "LPT2", "LPT3", "LPT4"};
    for (const char* device : kDevices) {
        if (fat_names_equal(name, device))
            return true;
    }
    return false;
}

} // namespace

FatNameFault check_fat_name(const char* name)
{
    if (name[0] == '\0')
        return FatNameFault::empty;
    // Tested ahead of the trailing dot, which would otherwise claim both names with a less exact
    // fault.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return FatNameFault::dot_name;
    int units = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    while (*p != '\0') {
        const std::uint32_t c = next_code_point(&p);
        if (c == kInvalidCodePoint)
            return FatNameFault::bad_utf8;
        if (c < 0x20 || c == 0x7F)
            return FatNameFault::control;
        // strchr narrows its argument to a char, so without the bound U+012A would become 0x2A and
        // be refused as an asterisk.
        if (c < 0x80 && std::strchr("*?\"<>|:\\/", static_cast<int>(c)) != nullptr)
            return FatNameFault::reserved_char;
        if (c > 0xFFFF)
            return FatNameFault::beyond_bmp;
        // Code points above 0xFFFF have been refused by now, so each one counted is exactly one
        // UTF-16 unit.
        if (++units > kMaxUnits)
            return FatNameFault::too_long;
    }
    // The empty name was refused at the top, so the index cannot wrap. Looking at one byte
    // suffices, as bytes of multi-byte characters are 0x80 or more.
    const char last = name[std::strlen(name) - 1];
    if (last == '.' || last == ' ')
        return FatNameFault::trailing_dot_or_space;
    if (is_device_name(name))
        return FatNameFault::device_name;
    return FatNameFault::none;
}

const char* fat_name_fault_text(FatNameFault fault)
{
    switch (fault) {
    case FatNameFault::none: return "a name FAT can hold";
    case FatNameFault::empty: return "an empty name";
    case FatNameFault::dot_name: return "a name FAT reserves";
    case FatNameFault::bad_utf8: return "a name that is not UTF-8";
    case FatNameFault::control: return "a control character in the name";
    case FatNameFault::reserved_char: return "a character FAT cannot hold in the name";
    case FatNameFault::trailing_dot_or_space: return "a name ending in a dot or space";
    case FatNameFault::beyond_bmp: return "a character the image's names cannot hold";
    case FatNameFault::too_long: return "a name too long for FAT";
    case FatNameFault::device_name: return "a name DOS keeps for a device";
    }
    // Reached just for a value outside the enumerators.
    return "a name FAT cannot hold";
}

// Every letter folded keeps the length of its UTF-8, so names of other
// lengths differ.
bool fat_names_equal(const char* a, const char* b)
{
    if (std::strlen(a) != std::strlen(b))
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    while (*p != '\0' && *q != '\0') {
        const unsigned char* p_start = p;
        const unsigned char* q_start = q;
        const std::uint32_t c = next_code_point(&p);
        const std::uint32_t d = next_code_point(&q);
        // One invalid side is enough to compare a single byte and restart both sides at the next.
        // C3 A9 against C3 41 passes on C3, then differs on A9 and 41.
        if (c == kInvalidCodePoint || d == kInvalidCodePoint) {
            // Invalid bytes compare as bytes.
            if (*p_start != *q_start)
                return false;
            p = p_start + 1;
            q = q_start + 1;
            continue;
        }
        if (fold(c) != fold(d))
            return false;
    }
    // Both pointers reach the NUL together, since each round moved them equally far.
    return *p == *q;
}

std::uint32_t fat_name_hash(const char* name)
{
    std::uint32_t hash = 2166136261u; // FNV-1a over the folded code points
    for (const auto* p = reinterpret_cast<const unsigned char*>(name); *p != '\0';) {
        const unsigned char* start = p;
        std::uint32_t c = next_code_point(&p);
        if (c == kInvalidCodePoint) {
            // The high bit lies above every code point, so a stray byte E9 does not hash as
            // U+00E9, and fold leaves it alone.
            c = 0x80000000u | *start; // as bytes, as the comparison takes them
            p = start + 1;
        }
        hash = (hash ^ fold(c)) * 16777619u;
    }
    return hash;
}

std::uint32_t next_code_point(const unsigned char** p)
{
    const unsigned char* s = *p;
    const unsigned char lead = s[0];
    // Stepping one byte first makes every failure return below leave the pointer just past the
    // lead byte.
    ++*p;
    if (lead < 0x80)
        return lead;
    int length;
    std::uint32_t cp;
    std::uint32_t min;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return kInvalidCodePoint;
    }
    for (int i = 1; i < length; ++i) {
        // The closing NUL is no continuation byte, so a sequence cut short ends here without
        // reading past the string.
        if ((s[i] & 0xC0) != 0x80)
            return kInvalidCodePoint;
        cp = cp << 6 | (s[i] & 0x3F);
    }
    // `min` is the least value that needs this length: C0 AF decodes to 0x2F, below 0x80, and is
    // refused as overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kInvalidCodePoint;
    *p = s + length;
    return cp;
}

} // namespace media
