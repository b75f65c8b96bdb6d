#include "media/fat_directory.h"

#include <cstdint>
#include <cstring>

#include "media/fat_name.h"

namespace media {

namespace {

enum class Case : unsigned char { none, lower, upper };

// The upper half of code page 850: each byte's character, the byte of its
// upper case (0 where code page 850 has none, and mtools would transliterate
// it), and its case.
struct HighChar {
    std::uint16_t code_point;
    unsigned char upper_byte;
    Case letter_case;
};

constexpr HighChar kCodePage850[128] = {
    {0x00C7, 0x80, Case::upper}, {0x00FC, 0x9A, Case::lower}, {0x00E9, 0x90, Case::lower}, {0x00E2, 0xB6, Case::lower},
    {0x00E4, 0x8E, Case::lower}, {0x00E0, 0xB7, Case::lower}, {0x00E5, 0x8F, Case::lower}, {0x00E7, 0x80, Case::lower},
    {0x00EA, 0xD2, Case::lower}, {0x00EB, 0xD3, Case::lower}, {0x00E8, 0xD4, Case::lower}, {0x00EF, 0xD8, Case::lower},
    {0x00EE, 0xD7, Case::lower}, {0x00EC, 0xDE, Case::lower}, {0x00C4, 0x8E, Case::upper}, {0x00C5, 0x8F, Case::upper},
    {0x00C9, 0x90, Case::upper}, {0x00E6, 0x92, Case::lower}, {0x00C6, 0x92, Case::upper}, {0x00F4, 0xE2, Case::lower},
    {0x00F6, 0x99, Case::lower}, {0x00F2, 0xE3, Case::lower}, {0x00FB, 0xEA, Case::lower}, {0x00F9, 0xEB, Case::lower},
    {0x00FF, 0x00, Case::lower}, {0x00D6, 0x99, Case::upper}, {0x00DC, 0x9A, Case::upper}, {0x00F8, 0x9D, Case::lower},
    {0x00A3, 0x9C, Case::none}, {0x00D8, 0x9D, Case::upper}, {0x00D7, 0x9E, Case::none}, {0x0192, 0x00, Case::lower},
    {0x00E1, 0xB5, Case::lower}, {0x00ED, 0xD6, Case::lower}, {0x00F3, 0xE0, Case::lower}, {0x00FA, 0xE9, Case::lower},
    {0x00F1, 0xA5, Case::lower}, {0x00D1, 0xA5, Case::upper}, {0x00AA, 0xA6, Case::none}, {0x00BA, 0xA7, Case::none},
    {0x00BF, 0xA8, Case::none}, {0x00AE, 0xA9, Case::none}, {0x00AC, 0xAA, Case::none}, {0x00BD, 0xAB, Case::none},
    {0x00BC, 0xAC, Case::none}, {0x00A1, 0xAD, Case::none}, {0x00AB, 0xAE, Case::none}, {0x00BB, 0xAF, Case::none},
    {0x2591, 0xB0, Case::none}, {0x2592, 0xB1, Case::none}, {0x2593, 0xB2, Case::none}, {0x2502, 0xB3, Case::none},
    {0x2524, 0xB4, Case::none}, {0x00C1, 0xB5, Case::upper}, {0x00C2, 0xB6, Case::upper}, {0x00C0, 0xB7, Case::upper},
    {0x00A9, 0xB8, Case::none}, {0x2563, 0xB9, Case::none}, {0x2551, 0xBA, Case::none}, {0x2557, 0xBB, Case::none},
    {0x255D, 0xBC, Case::none}, {0x00A2, 0xBD, Case::none}, {0x00A5, 0xBE, Case::none}, {0x2510, 0xBF, Case::none},
    {0x2514, 0xC0, Case::none}, {0x2534, 0xC1, Case::none}, {0x252C, 0xC2, Case::none}, {0x251C, 0xC3, Case::none},
    {0x2500, 0xC4, Case::none}, {0x253C, 0xC5, Case::none}, {0x00E3, 0xC7, Case::lower}, {0x00C3, 0xC7, Case::upper},
    {0x255A, 0xC8, Case::none}, {0x2554, 0xC9, Case::none}, {0x2569, 0xCA, Case::none}, {0x2566, 0xCB, Case::none},
    {0x2560, 0xCC, Case::none}, {0x2550, 0xCD, Case::none}, {0x256C, 0xCE, Case::none}, {0x00A4, 0xCF, Case::none},
    {0x00F0, 0xD1, Case::lower}, {0x00D0, 0xD1, Case::upper}, {0x00CA, 0xD2, Case::upper}, {0x00CB, 0xD3, Case::upper},
    {0x00C8, 0xD4, Case::upper}, {0x0131, 0x49, Case::lower}, {0x00CD, 0xD6, Case::upper}, {0x00CE, 0xD7, Case::upper},
    {0x00CF, 0xD8, Case::upper}, {0x2518, 0xD9, Case::none}, {0x250C, 0xDA, Case::none}, {0x2588, 0xDB, Case::none},
    {0x2584, 0xDC, Case::none}, {0x00A6, 0xDD, Case::none}, {0x00CC, 0xDE, Case::upper}, {0x2580, 0xDF, Case::none},
    {0x00D3, 0xE0, Case::upper}, {0x00DF, 0xE1, Case::lower}, {0x00D4, 0xE2, Case::upper}, {0x00D2, 0xE3, Case::upper},
    {0x00F5, 0xE5, Case::lower}, {0x00D5, 0xE5, Case::upper}, {0x00B5, 0x00, Case::lower}, {0x00FE, 0xE8, Case::lower},
    {0x00DE, 0xE8, Case::upper}, {0x00DA, 0xE9, Case::upper}, {0x00DB, 0xEA, Case::upper}, {0x00D9, 0xEB, Case::upper},
    {0x00FD, 0xED, Case::lower}, {0x00DD, 0xED, Case::upper}, {0x00AF, 0xEE, Case::none}, {0x00B4, 0xEF, Case::none},
    {0x00AD, 0xF0, Case::none}, {0x00B1, 0xF1, Case::none}, {0x2017, 0xF2, Case::none}, {0x00BE, 0xF3, Case::none},
    {0x00B6, 0xF4, Case::none}, {0x00A7, 0xF5, Case::none}, {0x00F7, 0xF6, Case::none}, {0x00B8, 0xF7, Case::none},
    {0x00B0, 0xF8, Case::none}, {0x00A8, 0xF9, Case::none}, {0x00B7, 0xFA, Case::none}, {0x00B9, 0xFB, Case::none},
    {0x00B3, 0xFC, Case::none}, {0x00B2, 0xFD, Case::none}, {0x25A0, 0xFE, Case::none}, {0x00A0, 0xFF, Case::none},
};

// ASCII characters a short name may hold besides letters and digits.
constexpr char kShortPunctuation[] = "!#$%&()-@^_`{}~";

// The ranges whose characters mtools may transliterate into code page 850:
// Latin letters with marks, spacing and combining marks, punctuation,
// currency, letterlike symbols, full-width forms.
bool has_latin_form(std::uint32_t c)
{
    return (c >= 0x0100 && c <= 0x036F) || (c >= 0x1E00 && c <= 0x1EFF) || (c >= 0x2000 && c <= 0x214F) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

// One character of a short name as mtools stores it.
struct ShortChar {
    bool is_valid;   // may stand in a short name
    bool is_known;   // stored as a byte of the code page, no transliteration
    Case letter_case;
    std::uint32_t stored; // the character stored (its upper case)
};

ShortChar short_char(std::uint32_t c)
{
    if (c < 0x80) {
        const bool is_lower = c >= 'a' && c <= 'z';
        const bool is_upper = c >= 'A' && c <= 'Z';
        const bool is_valid = is_lower || is_upper || (c >= '0' && c <= '9') ||
                              (c != 0 && std::strchr(kShortPunctuation, static_cast<int>(c)) != nullptr);
        return {is_valid, true, is_lower ? Case::lower : is_upper ? Case::upper : Case::none,
                is_lower ? c - 0x20 : c};
    }
    for (const HighChar& h : kCodePage850) {
        if (h.code_point != c)
            continue;
        if (h.upper_byte == 0 || c == 0xA0) // no upper case here; NBSP mtools refuses
            return {true, false, h.letter_case, c};
        const std::uint32_t stored =
            h.upper_byte < 0x80 ? h.upper_byte : kCodePage850[h.upper_byte - 0x80].code_point;
        return {true, true, h.letter_case, stored};
    }
    // Outside the code page: mtools transliterates what has a Latin form
    // (accents dropped, some signs spelt out), and gives the rest a long name.
    return {has_latin_form(c), false, Case::none, c};
}

// A part of a short name, base or extension: its characters and whether
// they mix the cases.
struct ShortPart {
    std::uint32_t chars[8];
    int length;
    bool has_lower;
    bool has_upper;
    bool is_valid;
};

// The characters of [from, to) as one part of at most `max_length`.
ShortPart read_part(const unsigned char* from, const unsigned char* to, int max_length)
{
    ShortPart part{};
    part.is_valid = true;
    for (const unsigned char* p = from; p < to;) {
        const std::uint32_t c = next_code_point(&p);
        const ShortChar s = short_char(c);
        if (!s.is_valid || part.length == max_length) {
            part.is_valid = false;
            return part;
        }
        part.has_lower = part.has_lower || s.letter_case == Case::lower;
        part.has_upper = part.has_upper || s.letter_case == Case::upper;
        part.chars[part.length++] = s.stored;
    }
    return part;
}

// The part as listed: stored in upper case, ASCII letters lowered again
// when the part had lower-case letters.
void list_part(const ShortPart& part, char* out, std::size_t size, std::size_t* at)
{
    for (int i = 0; i < part.length; ++i) {
        std::uint32_t c = part.chars[i];
        if (part.has_lower && c >= 'A' && c <= 'Z')
            c += 0x20;
        append_utf8(c, out, size, at);
    }
}

// A long name is listed exactly, but one with a '~' may get a short alias
// that mtools takes for a numeric tail, and is then listed as that alias.
FatNaming long_naming(const char* name)
{
    if (std::strchr(name, '~') != nullptr)
        return FatNaming{long_name_entries(name), false, false, ""};
    FatNaming naming{long_name_entries(name), true, true, ""};
    std::memcpy(naming.listed, name, std::strlen(name) + 1);
    return naming;
}

} // namespace

int long_name_entries(const char* name)
{
    int units = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != '\0';) {
        next_code_point(&p);
        ++units;
    }
    return 1 + (units + kNameUnitsPerEntry - 1) / kNameUnitsPerEntry;
}

// Whether mtools may transliterate a character of `name`: it then does so
// before it decides between a short entry and a long name.
bool has_transliteration(const char* name)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != '\0';) {
        const ShortChar s = short_char(next_code_point(&p));
        if (s.is_valid && !s.is_known)
            return true;
    }
    return false;
}

FatNaming fat_naming(const char* name)
{
    if (has_transliteration(name))
        return FatNaming{long_name_entries(name), false, false, ""};
    const unsigned char* begin = reinterpret_cast<const unsigned char*>(name);
    const unsigned char* end = begin + std::strlen(name);
    const unsigned char* dot = reinterpret_cast<const unsigned char*>(std::strchr(name, '.'));
    if (dot == begin || (dot != nullptr && std::strchr(reinterpret_cast<const char*>(dot) + 1, '.') != nullptr))
        return long_naming(name);
    const ShortPart base = read_part(begin, dot != nullptr ? dot : end, 8);
    const ShortPart ext = dot != nullptr ? read_part(dot + 1, end, 3) : ShortPart{{}, 0, false, false, true};
    const bool is_short = base.is_valid && ext.is_valid && base.length > 0 && !(base.has_lower && base.has_upper) &&
                          !(ext.has_lower && ext.has_upper);
    if (!is_short)
        return long_naming(name);
    FatNaming naming{1, true, false, ""};
    std::size_t at = 0;
    list_part(base, naming.listed, sizeof naming.listed, &at);
    if (dot != nullptr) {
        naming.listed[at++] = '.';
        list_part(ext, naming.listed, sizeof naming.listed, &at);
    }
    naming.listed[at] = '\0';
    naming.is_exact = std::strcmp(naming.listed, name) == 0;
    return naming;
}

std::uint32_t cp850_code_point(unsigned char byte)
{
    return byte < 0x80 ? byte : kCodePage850[byte - 0x80].code_point;
}

int count_free_entries(const unsigned char* root, std::size_t entry_count)
{
    int free_entries = 0;
    for (std::size_t i = 0; i < entry_count; ++i) {
        const unsigned char first = root[i * kDirEntryBytes];
        if (first == 0x00)
            return free_entries + static_cast<int>(entry_count - i);
        if (first == 0xE5)
            ++free_entries;
    }
    return free_entries;
}

void append_utf8(std::uint32_t c, char* out, std::size_t size, std::size_t* at)
{
    unsigned char b[4];
    std::size_t n = 0;
    if (c < 0x80) {
        b[n++] = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        b[n++] = static_cast<unsigned char>(0xC0 | c >> 6);
        b[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        b[n++] = static_cast<unsigned char>(0xE0 | c >> 12);
        b[n++] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        b[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        b[n++] = static_cast<unsigned char>(0xF0 | c >> 18);
        b[n++] = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
        b[n++] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        b[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    if (*at + n >= size)
        return;
    std::memcpy(out + *at, b, n);
    *at += n;
}

} // namespace media
