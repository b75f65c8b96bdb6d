/*
 * Types scripted keys into the console of the shared fixture, reads them back as a line, as words
 * or as single keys, and compares the result with the screen and the cursor. The terminal tests
 * cover editing, echo, wrapping and the dropping of extended keys; the stream tests cover the same
 * calls when bytes come unedited and unechoed. Keys are queued before the call that reads them, so
 * a test that needs a gap between two bytes must put in a pause itself. Words and keys draw on one
 * input, so the order of the reads is part of what is tested.
 */
#include "terminal/line_editor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/terminal/console_fixture.h"

namespace terminal::console_test {
namespace {

// ---- cgets --------------------------------------------------------------

TEST_F(ConsoleTest, CgetsEchoesAndEndsUnechoedOnEnter)
{
    cprintf("FIDs: ");
    io.type("12 5\r");
    EXPECT_EQ(cgets_line(), "12 5");
    EXPECT_EQ(cgets_count(), 4);
    // The text starts at index 2 of the buffer, behind its two count bytes, so four characters put
    // the terminator at 2 + 4 = 6.
    EXPECT_EQ(line_[6], '\0');
    Screen shown = screen();
    EXPECT_EQ(shown.row(1), "FIDs: 12 5");
    EXPECT_EQ(wherex(), 11); // behind the last character, Enter not echoed
    EXPECT_EQ(wherey(), 1);
}

// One edited line: `text` is what the caller gets and `row` what the screen shows as UTF-8; they
// differ where a byte is shown as a glyph.
struct EditCase {
    const char* what;
    std::vector<std::string> typed;
    const char* text;
    const char* row;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.what; }

class CgetsEditing : public ConsoleTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(CgetsEditing, GivesTheLineAndTheScreen)
{
    // All parts are queued before the read starts, so a split in `typed` is no pause. It keeps a
    // hex escape from swallowing the next letter: "\x7f" joined to "c" in one literal would read
    // as \x7fc.
    for (const std::string& part : GetParam().typed) {
        io.type(part);
    }
    EXPECT_EQ(cgets_line(), GetParam().text) << GetParam().what;
    EXPECT_EQ(screen().row(1), GetParam().row) << GetParam().what;
}

// Only the carriage return ends a line here: byte 10 goes into the text like bytes 3 and 9. An
// ignored key must leave nothing behind, neither its scan code nor the tail of its sequence.
INSTANTIATE_TEST_SUITE_P(
    Cases, CgetsEditing,
    ::testing::Values(
        EditCase{"Backspace erases the last", {"ab\x7f", "c\r"}, "ac", "ac"},
        EditCase{"byte 8 erases too", {"ab\b", "c\r"}, "ac", "ac"},
        EditCase{"Left arrow erases the last", {"ab\x1b[D", "c\r"}, "ac", "ac"},
        EditCase{"Backspace on nothing", {"\x7f\x7f", "a\r"}, "a", "a"},
        EditCase{"Up arrow ignored with its scan code", {"a\x1b[Ab\r"}, "ab", "ab"},
        EditCase{"F1 ignored with its scan code", {"a\x1bOPb\r"}, "ab", "ab"},
        EditCase{"Delete key ignored", {"a\x1b[3~b\r"}, "ab", "ab"},
        EditCase{"control bytes are characters shown as glyphs", {"a\x03\x09\x0a", "b\r"}, "a\x03\x09\x0a" "b",
                 "a\xe2\x99\xa5\xe2\x97\x8b\xe2\x97\x99" "b"},
        EditCase{"Alt+key ignored", {"a\x1b", "xb\r"}, "ab", "ab"},
        EditCase{"a byte from 128 up is a character", {"a\xe9", "b\r"}, "a\xe9" "b",
                 "a\xce\x98" "b"}));

TEST_F(ConsoleTest, CgetsTakesALoneEscapeAsACharacter)
{
    // The pause makes the escape stand alone. Without it the "b" would follow at once and the two
    // would be dropped as an Alt+key, as in the case above.
    io.type("a\x1b");
    io.pause();
    io.type("b\r");
    EXPECT_EQ(cgets_line(), "a\x1b" "b");
    EXPECT_EQ(screen().row(1), "a\xe2\x86\x90" "b");
}

TEST_F(ConsoleTest, CgetsTakesAtMost80Characters)
{
    // The last five digits are dropped, yet the Enter behind them must still end the line.
    io.type(digits(85) + "\r");
    EXPECT_EQ(cgets_line(), digits(80));
    EXPECT_EQ(cgets_count(), 80);
    Screen shown = screen();
    EXPECT_EQ(shown.row(1), digits(80));
    EXPECT_EQ(shown.row(2), "");
    EXPECT_EQ(wherex(), 1); // the 80th character wrapped the cursor
    EXPECT_EQ(wherey(), 2);
}

TEST_F(ConsoleTest, CgetsErasesThe80thCharacterWhereItStands)
{
    // After 80 characters the cursor stands at column 1 of row 2, so the erasure has to step back
    // to column 80 of row 1.
    io.type(digits(80) + "\x7f\r");
    EXPECT_EQ(cgets_line(), digits(79));
    Screen shown = screen();
    EXPECT_EQ(shown.row(1), digits(79));
    EXPECT_EQ(wherex(), 80);
    EXPECT_EQ(wherey(), 1);
}

TEST_F(ConsoleTest, CgetsErasesBackOverTheWrapAndTypesOnAgain)
{
    // Two erasures leave 78 characters; "ab" fills columns 79 and 80 and wraps the cursor a second
    // time.
    io.type(digits(80) + "\x7f\x7f" + "ab\r");
    EXPECT_EQ(cgets_line(), digits(78) + "ab");
    Screen shown = screen();
    EXPECT_EQ(shown.row(1), digits(78) + "ab");
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 2);
}

TEST_F(ConsoleTest, CgetsErasesTheWrappedCharacterAfterAScroll)
{
    // Starting on the bottom row, the 80th character scrolls the screen and the line moves up to
    // row 24. An erasure that relied on the starting row would blank the wrong place.
    gotoxy(1, 25);
    io.type(digits(80) + "\x7f\r");
    cgets_line();
    Screen shown = screen();
    EXPECT_EQ(shown.row(24), digits(79));
    EXPECT_EQ(wherex(), 80);
    EXPECT_EQ(wherey(), 24);
}

// A line wider than a narrow screen: each blank lands on its character.
TEST_F(ConsoleTest, BlankTypedFindsACharacterOnTheWrappedRow)
{
    // The 64 characters take places 0 to 63: 0 to 59 fill row 3, and row 4 gets "bc9c" from places
    // 60 to 63. Blanking 61 and 63 leaves "b 9".
    io.cols = 60;
    gotoxy(1, 3);
    io.type(std::string(61, 'b') + "c9c\r");
    cgets_line();
    for (std::size_t p : {0u, 61u, 63u})
        blank_typed(p);
    Screen shown = screen();
    EXPECT_EQ(shown.row(3), " " + std::string(59, 'b'));
    EXPECT_EQ(shown.row(4), "b 9");
}

// ---- read_word ----------------------------------------------------------

TEST_F(ConsoleTest, TerminalWordsTwoOnOneLine)
{
    io.type("  abc def\r");
    char word[40];
    EXPECT_EQ(read_word(word, sizeof word), WordRead::ok);
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(read_word(word, sizeof word), WordRead::ok); // no key left to read
    EXPECT_STREQ(word, "def");
    Screen shown = screen();
    EXPECT_EQ(shown.row(1), "  abc def");
    EXPECT_EQ(wherex(), 1); // Enter echoed as CR LF
    EXPECT_EQ(wherey(), 2);
}

TEST_F(ConsoleTest, TerminalWordsEmptyLinesJustWait)
{
    cprintf("1 -> Specify: ");
    // Each Enter without a word moves down one row, so "abc" lands on row 3. Rows are compared
    // without their trailing blanks, which is why the three typed on row 2 do not show.
    io.type("\r   \rabc\r");
    char word[40];
    EXPECT_EQ(read_word(word, sizeof word), WordRead::ok);
    EXPECT_STREQ(word, "abc");
    Screen shown = screen();
    EXPECT_EQ(shown.row(1), "1 -> Specify:");
    EXPECT_EQ(shown.row(2), "");
    EXPECT_EQ(shown.row(3), "abc");
    EXPECT_EQ(wherey(), 4);
}

TEST_F(ConsoleTest, TerminalWordsBackspaceRemovesAWholeUtf8Character)
{
    // The e acute is the two bytes c3 a9, and one Backspace must remove both, or a stray c3 would
    // stay in the word. This differs from cgets, where a byte from 128 up is a character by
    // itself.
    io.type("a\xc3\xa9\x7f" "b n\xc3\xa9\r");
    char word[40];
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "ab");
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "n\xc3\xa9");
    EXPECT_EQ(screen().row(1), "ab n\xc3\xa9");
}

TEST_F(ConsoleTest, TerminalWordsStopTakingKeysWhenTheBufferIsFull)
{
    // Four bytes hold three and the terminator. After "ab" one byte is free: too little for the e
    // acute, which is dropped whole, but enough for the "c" behind it.
    io.type("ab\xc3\xa9" "cdef\r");
    char word[4];
    EXPECT_EQ(read_word(word, sizeof word), WordRead::ok);
    EXPECT_STREQ(word, "abc"); // the two bytes of the e acute did not fit
    EXPECT_EQ(screen().row(1), "abc");
}

TEST_F(ConsoleTest, TerminalWordsDropExtendedKeysWhole)
{
    io.type("a\x1b[Ab\x1b[15~c\r");
    char word[40];
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(screen().row(1), "abc");
}

TEST_F(ConsoleTest, TerminalWordsDropAScanCodeLeftByGetch)
{
    io.type("\x1b[A" "x\r");
    // getch gives an extended key in two calls, first 0 and then the scan code; stopping after the
    // first leaves the scan code waiting.
    ASSERT_EQ(getch(), 0);
    char word[40];
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "x"); // not "Hx": 72 was the Up arrow's scan code
}

TEST_F(ConsoleTest, TerminalWordTooLongForALaterBuffer)
{
    // The line was accepted for a 40-byte buffer, so its second word can exceed the 4-byte one.
    // The rest of "defghij" is discarded, and the next read starts on fresh keys.
    io.type("abc defghij\r");
    char word[40];
    read_word(word, sizeof word);
    char small[4];
    EXPECT_EQ(read_word(small, sizeof small), WordRead::too_long);
    EXPECT_STREQ(small, "def");
    io.type("k\r");
    EXPECT_EQ(read_word(small, sizeof small), WordRead::ok);
    EXPECT_STREQ(small, "k");
}

// Keys and words share the one stream: a key read between two words takes
// the byte that follows the first word's end.
TEST_F(ConsoleTest, StreamWordsComeUnechoedBetweenKeys)
{
    use(InputSource::stream);
    // The blank behind "one" is used up with the word, so getch gets the "y" directly. Blanks and
    // empty lines before a word are skipped.
    io.type("one y two\n\n  three\n");
    char word[40];
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "one");
    EXPECT_EQ(getch(), 'y');
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "two");
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "three");
    EXPECT_EQ(io.out, "");
    EXPECT_EQ(wherex(), 1);
}

TEST_F(ConsoleTest, StreamTooLongWordIsConsumedWhole)
{
    use(InputSource::stream);
    // Three bytes are kept, and "defg" is read and thrown away so that it cannot come back as the
    // next word.
    io.type("abcdefg hi\n");
    char word[4];
    EXPECT_EQ(read_word(word, sizeof word), WordRead::too_long);
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(read_word(word, sizeof word), WordRead::ok);
    EXPECT_STREQ(word, "hi");
}

TEST_F(ConsoleTest, StreamScriptSelectsAnswersAndChooses)
{
    use(InputSource::stream);
    // The line feed goes with the word, so the answers follow it directly, with no Enter between
    // them.
    io.type("*.TXT\nnac");
    char word[40];
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "*.TXT");
    EXPECT_EQ(getche(), 'n');
    EXPECT_EQ(getche(), 'a');
    EXPECT_EQ(getch(), 'c');
}

TEST_F(ConsoleTest, StreamWordTakesOnlyTheWhiteSpaceThatEndsIt)
{
    use(InputSource::stream);
    io.type("\n\n  a b\ny");
    char word[40];
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "a");
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "b");
    EXPECT_EQ(getch(), 'y'); // the line feed went with "b"
}

TEST_F(ConsoleTest, StreamKeysAreBytesAsTheyAre)
{
    use(InputSource::stream);
    // An escape sequence stays three separate bytes, and a line feed comes as 13, the same as a
    // carriage return.
    io.type("\x1b[A\x7f\n\r");
    std::vector<int> keys;
    for (int i = 0; i < 6; ++i) {
        keys.push_back(getch());
    }
    EXPECT_EQ(keys, (std::vector<int>{27, '[', 'A', 127, 13, 13}));
    for (int timeout : io.timeouts_asked) {
        EXPECT_LT(timeout, 0); // no escape wait
    }
}

TEST_F(ConsoleTest, StreamCgetsEndsAtALineFeed)
{
    use(InputSource::stream);
    // Unlike at a terminal, where byte 10 is a character, the line feed ends the line and is used
    // up.
    io.type("3 5\nx");
    EXPECT_EQ(cgets_line(), "3 5");
    EXPECT_EQ(getch(), 'x');
}

} // namespace
} // namespace terminal::console_test
