/*
 * Runs the console calls against a scripted terminal, io: a test queues input with io.type, makes
 * the calls, then compares the bytes in io.out, the position from wherex and wherey, and the rows
 * that screen() shows. Columns and rows count from 1, on a screen of 25 rows and 80 columns unless
 * a test sets io.rows or io.cols, which the next call picks up. The charset and the is_out_tty
 * flag are set before console_install is run again. Calls that end the program go through
 * exit_status_of, which hands the status back so that the test can still look at the output.
 */
#include "terminal/console.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/terminal/console_fixture.h"

namespace terminal::console_test {
namespace {

// A noted place follows a terminal that lost rows below the cursor.
TEST_F(ConsoleTest, NotedSpotFollowsAShrinkingScreen)
{
    gotoxy(1, 25);
    cprintf("prompt: ");
    const ScreenSpot after_prompt = note_cursor();
    // The prompt stands on row 25, so a 20-row screen pushes 5 rows off the top and the spot moves
    // to 25 - 5 = 20. Its column stays 9, just after the eight characters.
    io.rows = 20;
    ASSERT_TRUE(goto_spot(after_prompt));
    EXPECT_EQ(wherex(), 9);
    EXPECT_EQ(wherey(), 20);
}

// ---- keys ---------------------------------------------------------------

TEST_F(ConsoleTest, GetchGivesExtendedKeysAsZeroThenScanCode)
{
    io.type("\x1b[A\x1b[24~\x1bOPq");
    std::vector<int> keys;
    // Three sequences give two values each and 'q' gives one, hence 7 calls.
    for (int i = 0; i < 7; ++i) {
        keys.push_back(getch());
    }
    EXPECT_EQ(keys, (std::vector<int>{0, 72, 0, 134, 0, 59, 'q'}));
}

TEST_F(ConsoleTest, GetchWaitsFiftyMillisecondsAfterAnEscape)
{
    io.type("\x1b");
    io.pause();
    io.type("\x7f");
    EXPECT_EQ(getch(), 27);
    EXPECT_EQ(getch(), 8);
    // -1 waits without limit for the first byte of a key; 50 applies only while an Escape may
    // still grow into a sequence. The pause settles it as a lone Escape, and byte 127 then arrives
    // as 8.
    EXPECT_EQ(io.timeouts_asked, (std::vector<int>{-1, 50, -1}));
}

TEST_F(ConsoleTest, GetchDropsModifiedKeysWhole)
{
    io.type("\x1b[1;5C\x1bxq");
    EXPECT_EQ(getch(), 'q');
}

TEST_F(ConsoleTest, GetcheEchoesThroughPutch)
{
    cprintf("(y/n) ");
    io.type("y\r");
    EXPECT_EQ(getche(), 'y');
    EXPECT_EQ(wherex(), 8);
    // The echoed Enter is a bare carriage return: the column goes back to 1 but the row stays, so
    // the answer remains on row 1.
    EXPECT_EQ(getche(), 13);
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(screen().row(1), "(y/n) y");
}

// ---- output -------------------------------------------------------------

TEST_F(ConsoleTest, TheLastColumnWrapsSoALineFeedLeavesABlankLine)
{
    cprintf("%s\n", std::string(80, 'x').c_str());
    // The first line end comes from filling column 80, the second from the \n itself, so the
    // cursor goes from row 1 to row 3.
    EXPECT_EQ(io.out, std::string(80, 'x') + "\r\n\r\n");
    Screen shown = screen();
    EXPECT_EQ(shown.row(2), "");
    EXPECT_EQ(wherey(), 3);
}

TEST_F(ConsoleTest, AWideTerminalStillWrapsAt80)
{
    io.cols = 132;
    cprintf("%s", std::string(81, 'x').c_str());
    EXPECT_EQ(wherex(), 2);
    EXPECT_EQ(wherey(), 2);
    EXPECT_EQ(screen().row(2), "x");
}

TEST_F(ConsoleTest, AWideCharacterThatDoesNotFitWrapsFirst)
{
    // The character takes two columns only if the locale can tell its width; without that it would
    // fit in column 80 and no wrap would come first.
    if (!has_utf8_locale_) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    gotoxy(80, 1);
    io.out.clear();
    cprintf("\xe6\x97\xa5");
    EXPECT_EQ(io.out, "\r\n\xe6\x97\xa5");
    EXPECT_EQ(wherex(), 3);
    EXPECT_EQ(wherey(), 2);
}

TEST_F(ConsoleTest, OutputScrollsAtTheBottomRow)
{
    io.rows = 10;
    for (int i = 1; i <= 12; ++i) {
        cprintf("\nline %d", i);
    }
    Screen shown = screen();
    EXPECT_EQ(wherey(), 10);
    EXPECT_EQ(shown.row(10), "line 12");
    EXPECT_EQ(shown.row(1), "line 3");
}

TEST_F(ConsoleTest, NotedSpotFollowsTheScreenWhenItScrolls)
{
    io.rows = 10;
    gotoxy(1, 10);
    cprintf("prompt: ");
    const ScreenSpot after_prompt = note_cursor();
    putch(10); // an echoed line feed scrolls the prompt up a row
    goto_spot(after_prompt);
    EXPECT_EQ(wherex(), 9);
    EXPECT_EQ(wherey(), 9);
    putch('x');
    EXPECT_EQ(screen().row(9), "prompt: x");

    gotoxy(1, 1);
    const ScreenSpot top = note_cursor();
    // Nine line feeds reach row 10 and the tenth scrolls. The noted row would now be 1 - 1 = 0, so
    // goto_spot sends nothing and leaves the cursor where it is.
    cprintf("\n\n\n\n\n\n\n\n\n\n"); // scrolls the top row off
    io.out.clear();
    goto_spot(top);
    EXPECT_EQ(io.out, "");
    EXPECT_EQ(wherey(), 10);
}

TEST_F(ConsoleTest, ClrscrClearsAndHomes)
{
    cprintf("abc\ndef");
    clrscr();
    EXPECT_EQ(io.out.substr(io.out.size() - 7), "\033[2J\033[H");
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 1);
    EXPECT_EQ(screen().row(1), "");
}

struct GotoCase {
    int cols; // of the terminal
    int col;
    int row;
    // Empty when the move is refused; the test takes its expected position from that.
    const char* sent;
};

class Gotoxy : public ConsoleTest, public ::testing::WithParamInterface<GotoCase> {};

TEST_P(Gotoxy, MovesOnTheScreenAndIgnoresTheRest)
{
    io.cols = GetParam().cols;
    // No case aims at (7,9), so a refused move can be told from one that was made.
    gotoxy(7, 9);
    io.out.clear();
    gotoxy(GetParam().col, GetParam().row);
    EXPECT_EQ(io.out, GetParam().sent);
    bool is_moved = *GetParam().sent != '\0';
    EXPECT_EQ(wherex(), is_moved ? GetParam().col : 7);
    EXPECT_EQ(wherey(), is_moved ? GetParam().row : 9);
}

// The limit is the smaller of 80 and the terminal's width: 81 is refused at 132 columns, 61 at 60.
// The sequence carries the row before the column.
INSTANTIATE_TEST_SUITE_P(Cases, Gotoxy,
                         ::testing::Values(GotoCase{80, 1, 1, "\033[1;1H"}, GotoCase{80, 80, 25, "\033[25;80H"},
                                           GotoCase{80, 0, 1, ""}, GotoCase{80, 81, 1, ""},
                                           GotoCase{80, 1, 0, ""}, GotoCase{80, 1, 26, ""},
                                           GotoCase{80, -4, -4, ""}, GotoCase{132, 81, 1, ""},
                                           GotoCase{60, 60, 2, "\033[2;60H"}, GotoCase{60, 61, 2, ""}));

struct PutchCase {
    int c;
    const char* sent;
    int col; // after, from (5,3)
    int row;
};

class Putch : public ConsoleTest, public ::testing::WithParamInterface<PutchCase> {};

TEST_P(Putch, FollowsTheControlRules)
{
    gotoxy(5, 3);
    io.out.clear();
    putch(GetParam().c);
    EXPECT_EQ(io.out, GetParam().sent) << GetParam().c;
    EXPECT_EQ(wherex(), GetParam().col) << GetParam().c;
    EXPECT_EQ(wherey(), GetParam().row) << GetParam().c;
}

// Only 7, 8, 10 and 13 act as controls; other low codes, even Tab and Escape, are drawn as glyphs
// one column wide. A line feed keeps its column, unlike \n in cprintf. -55 is what 201 becomes in
// a signed char (201 - 256), and both must draw the same glyph.
INSTANTIATE_TEST_SUITE_P(
    Cases, Putch,
    ::testing::Values(PutchCase{13, "\r", 1, 3}, PutchCase{10, "\033D", 5, 4}, PutchCase{8, "\b", 4, 3},
                      PutchCase{7, "\a", 5, 3}, PutchCase{'A', "A", 6, 3}, PutchCase{0, " ", 6, 3},
                      PutchCase{1, "\xe2\x98\xba", 6, 3}, PutchCase{27, "\xe2\x86\x90", 6, 3},
                      PutchCase{9, "\xe2\x97\x8b", 6, 3}, PutchCase{127, "\xe2\x8c\x82", 6, 3},
                      PutchCase{201, "\xe2\x95\x94", 6, 3}, PutchCase{-55, "\xe2\x95\x94", 6, 3},
                      PutchCase{255, "\xc2\xa0", 6, 3}));

TEST_F(ConsoleTest, PutchBackspaceStopsAtColumn1AndLineFeedScrolls)
{
    gotoxy(1, 25);
    io.out.clear();
    putch(8);
    EXPECT_EQ(io.out, "");
    EXPECT_EQ(wherex(), 1);
    putch(10);
    EXPECT_EQ(io.out, "\033D");
    EXPECT_EQ(wherey(), 25);
}

TEST_F(ConsoleTest, Cp437GlyphFollowsTheTerminalsCharset)
{
    EXPECT_STREQ(cp437_glyph(201), "\xe2\x95\x94");
    io.shown_charset = Charset::other_8bit;
    console_install(&io);
    EXPECT_STREQ(cp437_glyph(201), "+");
    EXPECT_STREQ(cp437_glyph(205), "=");
    EXPECT_STREQ(cp437_glyph(186), "|");
}

// ---- the way out --------------------------------------------------------

TEST_F(ConsoleTest, ExitProgramEndsTheLineFirst)
{
    cprintf("abc");
    // The cursor is in column 4, so a line end is due. It appears once in io.out although both
    // final_text and exit_program deal with it.
    EXPECT_EQ(final_text(), "\r\n");
    EXPECT_EQ(exit_status_of([] { exit_program(3); }), 3);
    EXPECT_EQ(io.out, "abc\r\n");
}

TEST_F(ConsoleTest, ExitProgramInColumn1AddsNothing)
{
    cprintf("abc\n");
    EXPECT_EQ(final_text(), "");
    EXPECT_EQ(exit_status_of([] { exit_program(0); }), 0);
    EXPECT_EQ(io.out, "abc\r\n");
}

struct EndCase {
    const char* what;
    InputSource source;
    std::function<void()> read;
};

// GoogleTest finds this by argument lookup and prints the label in place of the raw bytes of the
// struct.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }

class EndOfInput : public ConsoleTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndOfInput, EndsTheRunWithOneLineAndStatus1)
{
    use(GetParam().source);
    cprintf("prompt: ");
    EXPECT_EQ(exit_status_of(GetParam().read), 1) << GetParam().what;
    EXPECT_EQ(io.err, "\nzeb: input ended\n") << GetParam().what;
    EXPECT_EQ(io.out, "prompt: \r\n") << GetParam().what;
    // The end is read once: no call tries again after it.
    EXPECT_EQ(io.reads_at_end, 1) << GetParam().what;
}

// By the conio convention the first byte gives cgets its room, 81 characters with the closing NUL,
// and the second takes the count, so 81 + 2 = 83 bytes. At namespace scope, the lambda below can
// use it without a capture.
char end_buffer[83] = {81};

INSTANTIATE_TEST_SUITE_P(
    Cases, EndOfInput,
    ::testing::Values(
        EndCase{"getch", InputSource::terminal, [] { getch(); }},
        EndCase{"getche", InputSource::terminal, [] { getche(); }},
        EndCase{"getch from a stream", InputSource::stream, [] { getch(); }},
        EndCase{"cgets", InputSource::terminal, [] { cgets(end_buffer); }},
        EndCase{"terminal word", InputSource::terminal,
                [] {
                    char word[40];
                    read_word(word, sizeof word);
                }},
        EndCase{"word from a stream", InputSource::stream, [] {
                    char word[40];
                    read_word(word, sizeof word);
                }}));

TEST_F(ConsoleTest, EndOfInputInsideALineEndsToo)
{
    io.type("ab");
    char word[40];
    EXPECT_EQ(exit_status_of([&] { read_word(word, sizeof word); }), 1);
    EXPECT_EQ(io.err, "\nzeb: input ended\n");
    EXPECT_EQ(io.out, "ab\r\n");
}

TEST_F(ConsoleTest, AWordCutByTheEndOfInputIsStillAWord)
{
    use(InputSource::stream);
    io.type("*.TXT");
    char word[40];
    EXPECT_EQ(read_word(word, sizeof word), WordRead::ok);
    EXPECT_STREQ(word, "*.TXT");
    // The end that closed the word is not lost: the next read meets it and ends the run.
    EXPECT_EQ(exit_status_of([] { getch(); }), 1);
}

// ---- transient indicator ------------------------------------------------

TEST_F(ConsoleTest, TransientStandsAfterTheCursorAndLeavesNoTrace)
{
    cprintf("press 'n': n");
    show_transient(" searching... 1 s");
    EXPECT_EQ(screen().row(1), "press 'n': n searching... 1 s");
    EXPECT_EQ(wherex(), 13);
    // The shorter text must also wipe the tail of the longer one, or "ching... 1 s" would remain
    // behind it.
    show_transient(" 2 s");
    EXPECT_EQ(screen().row(1), "press 'n': n 2 s");
    clear_transient();
    cprintf("\nnext");
    Screen shown = screen();
    EXPECT_EQ(shown.row(1), "press 'n': n");
    EXPECT_EQ(shown.row(2), "next");
    EXPECT_EQ(wherey(), 2);
}

TEST_F(ConsoleTest, TransientKeepsToTheColumnsLeftAndNeverWraps)
{
    gotoxy(1, 25);
    cprintf("%s", std::string(75, 'x').c_str());
    show_transient(" searching... 9 s");
    Screen shown = screen();
    // The cursor is in column 76 and the text gets columns 76 to 79. Writing in column 80 would
    // wrap, and on the bottom row that scrolls the screen.
    EXPECT_EQ(shown.row(25), std::string(75, 'x') + " sea");
    EXPECT_EQ(shown.row(24), "");
    EXPECT_EQ(wherex(), 76);
    EXPECT_EQ(wherey(), 25);
    clear_transient();
    EXPECT_EQ(screen().row(25), std::string(75, 'x'));
}

TEST_F(ConsoleTest, TransientIsNotDrawnWhenOutputIsNoTerminal)
{
    io.is_out_tty = false;
    console_install(&io);
    cprintf("a");
    show_transient(" 37%");
    clear_transient();
    EXPECT_EQ(exit_status_of([] { exit_program(0); }), 0);
    // Without a terminal the line ends in a plain \n, with no carriage return.
    EXPECT_EQ(io.out, "a\n");
}

TEST_F(ConsoleTest, TransientClearedOnANarrowerScreenStaysOnItsRow)
{
    gotoxy(1, 25);
    cprintf("key: k");
    show_transient(" searching... 1 s");
    // The indicator was drawn for 80 columns. Wiping all 17 of its characters from column 7 would
    // now run past column 10, so the wipe must follow the new width.
    io.cols = 10;
    clear_transient();
    EXPECT_EQ(wherex(), 7);
    EXPECT_EQ(wherey(), 25);
    EXPECT_EQ(io.out.find("\r\n"), std::string::npos); // nothing wrapped or scrolled
}

} // namespace
} // namespace terminal::console_test
