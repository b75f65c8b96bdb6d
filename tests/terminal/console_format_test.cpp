/*
 * Checks the text that cprintf and error_line send, by comparing the bytes the fake console caught
 * with exact strings and, where columns matter, the cursor that wherex and wherey report. The
 * fixture installs a fresh fake terminal before each test. Single conversions run through one
 * parameterized test with two lists: the forms that are carried out, and those shown as they
 * stand. A test that changes a setting of the fake installs it again before printing.
 */
#include "terminal/console_format.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/terminal/console_fixture.h"

namespace terminal::console_test {
namespace {

// ---- cprintf ------------------------------------------------------------

TEST_F(ConsoleTest, CprintfPadsAUtf8NameByColumns)
{
    // The name is 7 bytes but 6 columns, so it gets 6 blanks on either side. Two fields of 12 and
    // two bars fill 26 columns, which leaves the cursor in column 27.
    cprintf("%-12s|%12s|", "n\xc3\xa9.txt", "n\xc3\xa9.txt");
    EXPECT_EQ(io.out, "n\xc3\xa9.txt      |      n\xc3\xa9.txt|");
    EXPECT_EQ(wherex(), 27);
}

TEST_F(ConsoleTest, CprintfPadsWideCharactersByColumns)
{
    if (!has_utf8_locale_) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    // Two characters of two columns each and four of one make 8, so 4 blanks fill the field of 12.
    cprintf("%-12s|", "\xe6\x97\xa5\xe6\x9c\xac.txt");
    EXPECT_EQ(io.out, "\xe6\x97\xa5\xe6\x9c\xac.txt    |");
    EXPECT_EQ(wherex(), 14);
}

TEST_F(ConsoleTest, CprintfShowsNamesSafely)
{
    // ESC, 0xFF and the line break inside a name each become one question mark, so a name can
    // neither clear the screen nor break its row. The replaced characters count for the padding:
    // ?x gets 4 blanks.
    cprintf("%s|%-6s|", "a\x1b[2Jb\xff\n", "\x07x");
    EXPECT_EQ(io.out, "a?[2Jb??|?x    |");
}

TEST_F(ConsoleTest, CprintfWidthNeverCuts)
{
    cprintf("%-3s|%2d", "abcdef", 12345);
    EXPECT_EQ(io.out, "abcdef|12345");
}

// The call is kept as a function because the arguments differ in type from case to case.
struct FormatCase {
    const char* what;
    std::function<void()> print;
    const char* out;
};

// Googletest finds this by the type's namespace and prints the label instead of the struct's raw
// bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.what; }

class Conversions : public ConsoleTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(Conversions, ShowAsTheProgramWritesThem)
{
    GetParam().print();
    EXPECT_EQ(io.out, GetParam().out) << GetParam().what;
}

// The least long is written as a difference because 9223372036854775808 alone does not fit a long.
INSTANTIATE_TEST_SUITE_P(
    Listed, Conversions,
    ::testing::Values(
        FormatCase{"%d", [] { cprintf("%d", -7); }, "-7"},
        FormatCase{"%-d", [] { cprintf("%-d|", 42); }, "42|"},
        FormatCase{"%2d", [] { cprintf("%2d", 3); }, " 3"},
        FormatCase{"%3d", [] { cprintf("%3d", -7); }, " -7"},
        FormatCase{"%-5d", [] { cprintf("%-5d|", -9); }, "-9   |"},
        FormatCase{"%ld past int", [] { cprintf("%ld", 2147483648L); }, "2147483648"},
        FormatCase{"%ld least", [] { cprintf("%ld", -9223372036854775807L - 1); }, "-9223372036854775808"},
        FormatCase{"%-ld", [] { cprintf("%-ld|", 5L); }, "5|"},
        FormatCase{"%3ld", [] { cprintf("%3ld", 5L); }, "  5"},
        FormatCase{"%5ld", [] { cprintf("%5ld", 1440L); }, " 1440"},
        FormatCase{"%6ld", [] { cprintf("%6ld|%6ld", 42L, 123456L); }, "    42|123456"},
        FormatCase{"%7ld", [] { cprintf("%7ld|%7ld", 730L, 2147483647L); }, "    730|2147483647"},
        FormatCase{"%c", [] { cprintf("%c%c", 'A', '\n'); }, "A\r\n"},
        FormatCase{"%-25s", [] { cprintf("%-25s|", "a"); }, "a                        |"},
        FormatCase{"%%", [] { cprintf("100%%"); }, "100%"}));

// Forms the program does not write are shown as they stand, taking no
// argument, so the conversions behind them still get theirs.
INSTANTIATE_TEST_SUITE_P(
    Unlisted, Conversions,
    ::testing::Values(FormatCase{"%x", [] { cprintf("%x|%d", 255, 3); }, "%x|255"},
                      FormatCase{"%u", [] { cprintf("%u", 7u); }, "%u"},
                      FormatCase{"%i", [] { cprintf("%i", 7); }, "%i"},
                      FormatCase{"zero flag", [] { cprintf("%05d", 7); }, "%05d"},
                      FormatCase{"precision", [] { cprintf("%.2s", "abc"); }, "%.2s"},
                      FormatCase{"star width", [] { cprintf("%*d", 4, 7); }, "%*d"},
                      FormatCase{"%lu", [] { cprintf("%lu", 7ul); }, "%lu"}));

// The listings' columns: numbers padded behind a name padded by columns.
TEST_F(ConsoleTest, CprintfListingColumnsLineUpBehindAUtf8Name)
{
    cprintf("%-12s%6ld%7ld|", "n\xc3\xa9.txt", 1L, 730L);
    EXPECT_EQ(io.out, "n\xc3\xa9.txt" "      " "     1" "    730|");
    EXPECT_EQ(wherex(), 27);
}

TEST_F(ConsoleTest, CprintfLineBreakIsCrLf)
{
    cprintf("ab\ncd");
    EXPECT_EQ(io.out, "ab\r\ncd");
    EXPECT_EQ(wherex(), 3);
    EXPECT_EQ(wherey(), 2);
}

// ---- error_line ---------------------------------------------------------

TEST_F(ConsoleTest, ErrorLineGoesToStandardErrorSafely)
{
    cprintf("abc");
    error_line("ZEB_DRIVE_A: %s", "bad\x1bpath");
    EXPECT_EQ(io.err, "\nZEB_DRIVE_A: bad?path\n");
    EXPECT_EQ(io.out, "abc");
}

TEST_F(ConsoleTest, ErrorLineOnTheSameScreenMovesTheCursor)
{
    // With standard error on the same screen the console must follow it: the first break leaves
    // row 1, the text stands in row 2, and the second break ends in row 3, column 1. There the
    // exit owes no further break.
    io.is_err_shared = true;
    console_install(&io);
    cprintf("abc");
    error_line("broken");
    EXPECT_EQ(io.err, "\r\nbroken\r\n");
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 3);
    EXPECT_EQ(exit_status_of([] { exit_program(1); }), 1);
    EXPECT_EQ(io.out, "abc"); // no second line break
}

} // namespace
} // namespace terminal::console_test
