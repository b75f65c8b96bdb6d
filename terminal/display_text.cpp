#include "terminal/display_text.h"

#include <cwchar>

#include "os/ascii_case.h"

namespace terminal {

namespace {

constexpr char32_t kCp437[256] = {
    // 0..31: 0 is a blank, the rest the PC's glyphs for control codes
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 32..127: ASCII, 127 the house
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B,
    0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43,
    0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B,
    0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67,
    0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73,
    0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x2302,
    // 128..255
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr std::size_t utf8_of(char32_t code, char* out)
{
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

struct GlyphTexts {
    char utf8[256][5];
    char ascii[256][2];
};

constexpr char ascii_stand_in(int code)
{
    switch (code) {
    case 0:
        return ' ';
    case 186: case 179:
        return '|';
    case 205:
        return '=';
    case 196:
        return '-';
    case 201: case 187: case 200: case 188: case 218: case 191: case 192: case 217:
        return '+';
    default:
        return code >= 32 && code < 127 ? static_cast<char>(code) : '?';
    }
}

constexpr GlyphTexts make_glyph_texts()
{
    GlyphTexts texts{};
    for (int code = 0; code < 256; ++code) {
        utf8_of(kCp437[code], texts.utf8[code]);
        texts.ascii[code][0] = ascii_stand_in(code);
    }
    return texts;
}

constexpr GlyphTexts kGlyphTexts = make_glyph_texts();

// Length and second-byte range of a UTF-8 sequence by its lead byte; 0 when
// the byte cannot lead one. The ranges rule out overlong forms, surrogates
// and code points above U+10FFFF.
struct LeadRule {
    std::size_t length;
    unsigned char second_low;
    unsigned char second_high;
};

LeadRule lead_rule(unsigned char b)
{
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// `name` with '-', '_' and blanks left out starts with `prefix`, ASCII
// letters matching in either case.
bool has_prefix_loosely(const char* name, const char* prefix)
{
    for (; *prefix != '\0'; ++name) {
        if (*name == '\0') {
            return false;
        }
        if (*name == '-' || *name == '_' || *name == ' ') {
            continue;
        }
        if (os::ascii_upper(*name) != os::ascii_upper(*prefix)) {
            return false;
        }
        ++prefix;
    }
    return true;
}

} // namespace

Charset charset_for_codeset(const char* codeset)
{
    static const char* const kEightBit[] = {
        "iso8859", "koi8", "cp125", "windows125", "cp8", "ibm8",
        "tis620", "georgianps", "armscii8", "pt154", "rk1048",
    };
    if (codeset == nullptr) {
        return Charset::utf8;
    }
    for (const char* prefix : kEightBit) {
        if (has_prefix_loosely(codeset, prefix)) {
            return Charset::other_8bit;
        }
    }
    return Charset::utf8;
}

// Marks that reorder or split what a terminal shows around them: a name
// holding one could make its row lie about the name.
bool is_layout_control(char32_t code)
{
    return code == 0x061C || (code >= 0x200E && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

std::size_t utf8_length_by_lead(unsigned char lead) { return lead_rule(lead).length; }

bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

ShownChar next_shown_char(const char* text, std::size_t size, Charset charset)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    unsigned char lead = bytes[0];
    if (lead < 0x80) {
        bool is_control = lead < 32 || lead == 127;
        return {1, is_control ? U'?' : static_cast<char32_t>(lead)};
    }
    LeadRule rule = lead_rule(lead);
    if (rule.length == 0 || size < rule.length || bytes[1] < rule.second_low ||
        bytes[1] > rule.second_high) {
        return {1, U'?'};
    }
    char32_t code = lead & (0xFF >> (rule.length + 1));
    for (std::size_t i = 1; i < rule.length; ++i) {
        if (!is_utf8_continuation(bytes[i])) {
            return {1, U'?'};
        }
        code = (code << 6) | (bytes[i] & 0x3F);
    }
    if (code < 0xA0 || charset == Charset::other_8bit || is_layout_control(code)) {
        return {rule.length, U'?'}; // a C1 control, or nothing ASCII can show
    }
    return {rule.length, code};
}

int code_columns(char32_t code)
{
    int columns = wcwidth(static_cast<wchar_t>(code));
    return columns < 0 ? 1 : columns;
}

int text_columns(const char* text, Charset charset)
{
    std::size_t size = 0;
    while (text[size] != '\0') {
        ++size;
    }
    int columns = 0;
    for (std::size_t at = 0; at < size;) {
        ShownChar shown = next_shown_char(text + at, size - at, charset);
        columns += code_columns(shown.code);
        at += shown.bytes;
    }
    return columns;
}

std::size_t make_safe(const char* text, char* out, std::size_t out_size, Charset charset)
{
    if (out_size == 0) {
        return 0;
    }
    std::size_t size = 0;
    while (text[size] != '\0') {
        ++size;
    }
    std::size_t written = 0;
    for (std::size_t at = 0; at < size;) {
        ShownChar shown = next_shown_char(text + at, size - at, charset);
        char encoded[4];
        std::size_t length = encode_utf8(shown.code, encoded);
        if (written + length > out_size - 1) {
            break;
        }
        for (std::size_t i = 0; i < length; ++i) {
            out[written++] = encoded[i];
        }
        at += shown.bytes;
    }
    out[written] = '\0';
    return written;
}

int pad_columns(int width, int columns) { return width > columns ? width - columns : 0; }

std::size_t encode_utf8(char32_t code, char* out) { return utf8_of(code, out); }

char32_t cp437_code_point(int code) { return kCp437[code & 0xFF]; }

const char* cp437_text(int code, Charset charset)
{
    int index = code & 0xFF;
    return charset == Charset::utf8 ? kGlyphTexts.utf8[index] : kGlyphTexts.ascii[index];
}

} // namespace terminal
