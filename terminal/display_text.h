// How text reaches the screen: names and paths made safe to show, display
// widths by columns, and the code page 437 glyphs. Pure but for wcwidth,
// which follows the locale of LC_CTYPE.
#pragma once

#include <cstddef>

namespace terminal {

// What the terminal is taken to show: UTF-8 (also in the C locale), or an
// 8-bit character set named by the locale, which gets ASCII only.
enum class Charset { utf8, other_8bit };

// From the locale's codeset name (nl_langinfo(CODESET)): other_8bit for
// ISO-8859-x, KOI8-x, CP125x / WINDOWS-125x, CP8xx / IBM8xx, TIS-620 and the
// like; utf8 for everything else.
Charset charset_for_codeset(const char* codeset);

// One character of a text as it is shown: `bytes` bytes of the text (at
// least 1) stand for `code`. A byte below 32, 127, a C1 control, and each
// byte that is not part of valid UTF-8 are shown as '?'; with other_8bit so
// is every character beyond ASCII.
struct ShownChar {
    std::size_t bytes;
    char32_t code;
};
ShownChar next_shown_char(const char* text, std::size_t size, Charset charset);

// Bytes of the UTF-8 sequence `lead` starts (2 to 4), 0 when it cannot
// lead one; and whether `byte` goes on a sequence (10xxxxxx).
std::size_t utf8_length_by_lead(unsigned char lead);
bool is_utf8_continuation(unsigned char byte);

// Columns a shown code point takes: wcwidth, 1 where it cannot tell.
int code_columns(char32_t code);

// Display columns of `text` as next_shown_char shows it.
int text_columns(const char* text, Charset charset);

// The shown form of `text` into `out` (NUL-terminated, cut at a character
// boundary to fit out_size - 1 bytes). Returns the bytes written.
std::size_t make_safe(const char* text, char* out, std::size_t out_size, Charset charset);

// Blanks that pad text of `columns` columns to a field of `width` columns;
// 0 when the text is as wide or wider (a field never cuts).
int pad_columns(int width, int columns);

// UTF-8 of `code` into out (room for 4 bytes); returns the byte count.
std::size_t encode_utf8(char32_t code, char* out);

// The Unicode character of a code page 437 code (0..255); 0 is a blank.
char32_t cp437_code_point(int code);

// The text a terminal of `charset` shows for a code page 437 code: the
// character in UTF-8; with other_8bit, ASCII as is and the box frames as
// '+', '=', '-' and '|', '?' for the rest.
const char* cp437_text(int code, Charset charset);

} // namespace terminal
