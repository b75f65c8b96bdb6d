/*
 * Checks how text is made fit to show and how wide it is on the screen. make_safe copies text and
 * puts a question mark for what it will not show, text_columns counts the columns of what would be
 * shown, and cp437_text turns a code from 0 to 255 into a character. Each takes a Charset, and
 * charset_for_codeset picks that from a codeset name. Width depends on the process-wide LC_CTYPE
 * locale, so tests that measure it set the locale themselves.
 */
#include "terminal/display_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ostream>
#include <set>
#include <string>

namespace terminal {
namespace {

// Base for tests that need real character widths. A skip in SetUp keeps the test body from
// running, and TearDown restores "C" so that the setting does not leak into later tests of the
// same process.
class Utf8Locale : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
            GTEST_SKIP() << "no C.UTF-8 locale";
        }
    }
    void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

// The buffer holds 255 bytes and the NUL, far more than any case here needs, so cutting does not
// come into these results.
std::string safe(const std::string& text, Charset charset = Charset::utf8)
{
    char out[256];
    make_safe(text.c_str(), out, sizeof out, charset);
    return out;
}

struct SafeCase {
    const char* what;
    const char* text;
    const char* shown;
};

void PrintTo(const SafeCase& c, std::ostream* os) { *os << c.what; }

// Does not build on Utf8Locale: the outcome is the same whether or not a UTF-8 locale is
// installed.
class MakeSafe : public ::testing::TestWithParam<SafeCase> {};

TEST_P(MakeSafe, ShowsOnlyWhatCannotDriveTheTerminal)
{
    EXPECT_EQ(safe(GetParam().text), GetParam().shown) << GetParam().what;
}

// Bytes that form no valid character give one question mark each, so the cut pair before "x" gives
// two and the surrogate three. A valid character that is refused, such as the two-byte CSI or the
// three-byte override, gives just one. Some literals are split because a hex escape would swallow
// a following hex digit: "\xff" "b" written as one would be read as \xffb.
INSTANTIATE_TEST_SUITE_P(
    Cases, MakeSafe,
    ::testing::Values(
        SafeCase{"plain name", "REPORT.TXT", "REPORT.TXT"},
        SafeCase{"tab and line feed", "a\tb\nc", "a?b?c"},
        SafeCase{"escape sequence", "\x1b[2Jx", "?[2Jx"},
        SafeCase{"delete", "a\x7f", "a?"},
        SafeCase{"valid two-byte character", "n\xc3\xa9.txt", "n\xc3\xa9.txt"},
        SafeCase{"valid three-byte characters", "\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},
        SafeCase{"valid four-byte character", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        SafeCase{"byte 0xFF", "a\xff" "b", "a?b"},
        SafeCase{"Latin-1 e acute", "caf\xe9", "caf?"},
        SafeCase{"lone continuation byte", "\x80x", "?x"},
        SafeCase{"cut sequence at the end", "a\xc3", "a?"},
        SafeCase{"cut sequence inside", "\xe6\x97x", "??x"},
        SafeCase{"overlong slash", "\xc0\xaf", "??"},
        SafeCase{"overlong three-byte", "\xe0\x80\xaf", "???"},
        SafeCase{"surrogate", "\xed\xa0\x80", "???"},
        SafeCase{"beyond U+10FFFF", "\xf4\x90\x80\x80", "????"},
        SafeCase{"C1 control CSI", "\xc2\x9b" "2J", "?2J"},
        SafeCase{"right-to-left override", "rlo\xe2\x80\xae" "TXT.exe", "rlo?TXT.exe"},
        SafeCase{"isolate and line separator", "\xe2\x81\xa6" "a\xe2\x80\xa8" "b", "?a?b"}));

TEST(MakeSafe, AnOtherCharsetShowsOnlyAscii)
{
    // The two bytes of the accented letter are still read as one character, hence one question
    // mark and not two.
    EXPECT_EQ(safe("n\xc3\xa9.txt", Charset::other_8bit), "n?.txt");
    EXPECT_EQ(safe("caf\xe9", Charset::other_8bit), "caf?");
    EXPECT_EQ(safe("plain", Charset::other_8bit), "plain");
}

TEST(MakeSafe, CutsAtACharacterBoundary)
{
    char out[4];
    // The whole text needs 2 + 2 + 1 = 5 bytes with its NUL and there are 4. The two-byte
    // character is left out entirely, and the result counts the bytes written without the NUL.
    EXPECT_EQ(make_safe("ab\xc3\xa9", out, sizeof out, Charset::utf8), 2u);
    EXPECT_STREQ(out, "ab");
}

struct WidthCase {
    const char* text;
    int columns;
};

class DisplayWidth : public Utf8Locale, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(DisplayWidth, CountsColumnsNotBytes)
{
    EXPECT_EQ(text_columns(GetParam().text, Charset::utf8), GetParam().columns) << GetParam().text;
}

// Wide characters count two, so the two ideographs and ".txt" make 2 + 2 + 4 = 8, and a combining
// mark adds nothing. Escape and invalid bytes count one each, for the question mark shown in their
// place.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayWidth,
                         ::testing::Values(WidthCase{"", 0}, WidthCase{"abc", 3},
                                           WidthCase{"n\xc3\xa9.txt", 6},
                                           WidthCase{"\xe6\x97\xa5\xe6\x9c\xac.txt", 8},
                                           WidthCase{"e\xcc\x81", 1}, // e and a combining acute
                                           WidthCase{"a\x1b", 2}, WidthCase{"\xff\xfe", 2}));

TEST(DisplayWidthInTheCLocale, CountsOneColumnWhereWcwidthCannotTell)
{
    std::setlocale(LC_CTYPE, "C");
    // The same two ideographs take four columns under a UTF-8 locale; here each falls back to one.
    EXPECT_EQ(text_columns("\xe6\x97\xa5\xe6\x9c\xac", Charset::utf8), 2);
    EXPECT_EQ(text_columns("n\xc3\xa9", Charset::utf8), 2);
}

TEST(Utf8Lead, GivesTheSequenceLengthOrNone)
{
    for (int byte = 0; byte < 256; ++byte) {
        // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upwards would lie beyond
        // U+10FFFF, so they give 0. ASCII gives 0 as well, so 0 alone does not mean an invalid
        // byte.
        const std::size_t expected = byte >= 0xC2 && byte <= 0xDF ? 2
                                     : byte >= 0xE0 && byte <= 0xEF ? 3
                                     : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                                    : 0;
        EXPECT_EQ(utf8_length_by_lead(static_cast<unsigned char>(byte)), expected) << byte;
        EXPECT_EQ(is_utf8_continuation(static_cast<unsigned char>(byte)), byte >= 0x80 && byte <= 0xBF) << byte;
    }
}

TEST(PadColumns, PadsToTheFieldAndNeverCuts)
{
    // The result is the field width less the columns used, 12 - 3 = 9, and not below 0: text of 9
    // columns in a field of 5 gets no padding.
    EXPECT_EQ(pad_columns(12, 3), 9);
    EXPECT_EQ(pad_columns(12, 12), 0);
    EXPECT_EQ(pad_columns(5, 9), 0);
    EXPECT_EQ(pad_columns(0, 4), 0);
}

struct GlyphCase {
    int code;
    const char* utf8;
};

class Cp437 : public ::testing::TestWithParam<GlyphCase> {};

// Control codes have glyphs here too: 7 gives a bullet and 13 a note, whereas putch sends those
// two as controls.
TEST_P(Cp437, GivesTheUnicodeCharacter) { EXPECT_STREQ(cp437_text(GetParam().code, Charset::utf8), GetParam().utf8); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Cp437,
    ::testing::Values(GlyphCase{0, " "}, GlyphCase{1, "\xe2\x98\xba"}, GlyphCase{7, "\xe2\x80\xa2"},
                      GlyphCase{13, "\xe2\x99\xaa"}, GlyphCase{27, "\xe2\x86\x90"},
                      GlyphCase{31, "\xe2\x96\xbc"}, GlyphCase{65, "A"}, GlyphCase{127, "\xe2\x8c\x82"},
                      GlyphCase{128, "\xc3\x87"}, GlyphCase{176, "\xe2\x96\x91"},
                      GlyphCase{186, "\xe2\x95\x91"}, GlyphCase{187, "\xe2\x95\x97"},
                      GlyphCase{188, "\xe2\x95\x9d"}, GlyphCase{200, "\xe2\x95\x9a"},
                      GlyphCase{201, "\xe2\x95\x94"}, GlyphCase{205, "\xe2\x95\x90"},
                      GlyphCase{224, "\xce\xb1"}, GlyphCase{254, "\xe2\x96\xa0"},
                      GlyphCase{255, "\xc2\xa0"}));

TEST(Cp437Table, EveryCodeIsOneValidCharacterAndAllDiffer)
{
    std::set<char32_t> seen;
    // Starts at 1 because code 0 shows as a space, like code 32, and would leave the set one short
    // of 255.
    for (int code = 1; code < 256; ++code) {
        const char* text = cp437_text(code, Charset::utf8);
        std::size_t size = std::char_traits<char>::length(text);
        ShownChar shown = next_shown_char(text, size, Charset::utf8);
        // Equal sizes prove that the text is one character with nothing behind it, and the next
        // check that it was not replaced by a question mark.
        EXPECT_EQ(shown.bytes, size) << code;
        EXPECT_EQ(shown.code, cp437_code_point(code)) << code;
        seen.insert(cp437_code_point(code));
    }
    EXPECT_EQ(seen.size(), 255u);
    EXPECT_EQ(cp437_code_point(0), U' ');
}

// The double-line corners become +, the horizontal = and the vertical |, so a frame keeps its
// shape. ASCII is unchanged, and the other codes tried give a question mark.
TEST(Cp437Table, AnOtherCharsetGetsAnAsciiFrame)
{
    const Charset other = Charset::other_8bit;
    EXPECT_STREQ(cp437_text(201, other), "+");
    EXPECT_STREQ(cp437_text(187, other), "+");
    EXPECT_STREQ(cp437_text(200, other), "+");
    EXPECT_STREQ(cp437_text(188, other), "+");
    EXPECT_STREQ(cp437_text(205, other), "=");
    EXPECT_STREQ(cp437_text(186, other), "|");
    EXPECT_STREQ(cp437_text('Z', other), "Z");
    EXPECT_STREQ(cp437_text(0, other), " ");
    EXPECT_STREQ(cp437_text(130, other), "?");
    EXPECT_STREQ(cp437_text(1, other), "?");
}

struct CodesetCase {
    const char* codeset;
    Charset charset;
};

class Codesets : public ::testing::TestWithParam<CodesetCase> {};

TEST_P(Codesets, OnlyOther8BitSetsGetAscii)
{
    EXPECT_EQ(charset_for_codeset(GetParam().codeset), GetParam().charset)
        << (GetParam().codeset != nullptr ? GetParam().codeset : "null");
}

// Only names of single-byte sets lead to other_8bit, with or without hyphens. Multi-byte sets,
// plain ASCII (ANSI_X3.4-1968 is its name in the C locale on glibc), an empty name and null all
// count as utf8.
INSTANTIATE_TEST_SUITE_P(
    Cases, Codesets,
    ::testing::Values(CodesetCase{"UTF-8", Charset::utf8}, CodesetCase{"utf8", Charset::utf8},
                      CodesetCase{"ANSI_X3.4-1968", Charset::utf8}, CodesetCase{"EUC-JP", Charset::utf8},
                      CodesetCase{"GB18030", Charset::utf8}, CodesetCase{"BIG5", Charset::utf8},
                      CodesetCase{"", Charset::utf8}, CodesetCase{nullptr, Charset::utf8},
                      CodesetCase{"ISO-8859-1", Charset::other_8bit},
                      CodesetCase{"ISO-8859-15", Charset::other_8bit},
                      CodesetCase{"iso88592", Charset::other_8bit},
                      CodesetCase{"KOI8-R", Charset::other_8bit}, CodesetCase{"KOI8-U", Charset::other_8bit},
                      CodesetCase{"CP1251", Charset::other_8bit},
                      CodesetCase{"WINDOWS-1252", Charset::other_8bit},
                      CodesetCase{"CP850", Charset::other_8bit},
                      CodesetCase{"TIS-620", Charset::other_8bit}));

} // namespace
} // namespace terminal
