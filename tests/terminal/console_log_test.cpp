// The console's output when standard output is no terminal (a plain log),
// and its line ends on a terminal that adds the CR itself.
#include "terminal/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/terminal/console_fixture.h"

namespace terminal::console_test {
namespace {

// The run receives the fake, so that a case can queue keys or change the screen's size.
struct LogCase {
    const char* name;
    std::function<void(FakeConsole&)> run;
    std::string log; // all of standard output, the run ended by exit_program
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

// Each case gets its own fixture, so no row held back by one case can show up in the next.
class PlainLogOutput : public ConsoleTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(PlainLogOutput, ReadsAsTheScreenShowedIt)
{
    io.is_out_tty = false;
    io.cols = 40; // a log's rows are as long as their text, whatever this says
    // Installed again because SetUp installed the fake while it was still a terminal.
    console_install(&io);
    GetParam().run(io);
    // The exit ends a last row that is still open, which is why the expected logs close with a
    // line break that the cases do not print.
    EXPECT_EQ(exit_status_of([] { exit_program(0); }), 0);
    EXPECT_EQ(io.out, GetParam().log);
    EXPECT_EQ(io.err, "");
}

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainLogOutput,
    ::testing::Values(
        LogCase{"LineBreaks", [](FakeConsole&) { cprintf("\nab\ncd\n\n"); }, "\nab\ncd\n\n"},
        LogCase{"NoBreakAtColumn80", [](FakeConsole&) { cprintf("%s", std::string(100, 'x').c_str()); },
                std::string(100, 'x') + "\n"},
        LogCase{"AnEchoErasedLeavesNothing",
                [](FakeConsole& fake) {
                    cprintf("prompt: ");
                    const ScreenSpot spot = note_cursor();
                    fake.type("?y");
                    getche();
                    // The refused key is erased before the next key is read, and so before its
                    // echo could be written out.
                    erase_at(spot);
                    getche();
                },
                "prompt: y\n"},
        LogCase{"AnEchoReplaced",
                [](FakeConsole& fake) {
                    cprintf("(y/n) ");
                    const ScreenSpot spot = note_cursor();
                    fake.type("q");
                    getche();
                    put_at(spot, 'y');
                    cprintf("\nnext");
                },
                "(y/n) y\nnext\n"},
        // Each key read first writes the row out; the blank changes it after
        // that, so it comes again as a line of its own.
        LogCase{"TypedCharactersBlanked",
                [](FakeConsole& fake) {
                    fake.type("1x2\r");
                    char line[83] = {81};
                    cgets(line);
                    // The position counts from 0, so 1 is the x of 1x2.
                    blank_typed(1);
                },
                "1x2\n1 2\n"},
        LogCase{"CarriageReturnAndBackspace",
                [](FakeConsole&) {
                    cprintf("abc");
                    // The CR returns to column 1 without clearing, so X replaces a; the backspace
                    // steps back without erasing, and Y replaces X. The bc behind them stays.
                    putch(13);
                    putch('X');
                    putch(8);
                    putch('Y');
                },
                "Ybc\n"},
        LogCase{"LineFeedKeepsTheColumn",
                [](FakeConsole&) {
                    cprintf("ab");
                    // A bare LF goes down without returning to column 1, so c lands in column 3
                    // and the log needs two blanks before it.
                    putch(10);
                    putch('c');
                },
                "ab\n  c\n"},
        LogCase{"MovesWithinTheRow",
                [](FakeConsole&) {
                    cprintf("abcdef");
                    gotoxy(3, 1);
                    putch('X');
                    // The row ends at column 6, so the skipped column 7 is filled with a blank
                    // before Z.
                    gotoxy(8, 1);
                    putch('Z');
                },
                "abXdef Z\n"},
        LogCase{"MovesDown",
                [](FakeConsole&) {
                    cprintf("a");
                    gotoxy(5, 3);
                    putch('b');
                },
                "a\n\n    b\n"},
        LogCase{"ClearingStartsANewRow",
                [](FakeConsole&) {
                    // Clearing an empty row leaves no line in the log, while the second clrscr
                    // ends the row holding old.
                    clrscr();
                    cprintf("old");
                    clrscr();
                    cprintf("new");
                },
                "old\nnew\n"},
        LogCase{"NoControlBytes",
                [](FakeConsole&) {
                    // The bell leaves nothing, and character 9 appears as a circle, not as a tab.
                    // The expected text is split before its b because a hex escape would otherwise
                    // take the b as another digit.
                    putch(7);
                    cprintf("a");
                    putch(9);
                    cprintf("b");
                },
                "a\xe2\x97\x8b" "b\n"},
        LogCase{"ScrollingKeepsEveryLine",
                [](FakeConsole& fake) {
                    // Five breaks scroll a screen of three rows, yet the rows that left it stay in
                    // the log.
                    fake.rows = 3;
                    cprintf("\n1\n2\n3\n4\n5");
                },
                "\n1\n2\n3\n4\n5\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, PlainLogHoldsTheRowForTheFinalOutput)
{
    io.is_out_tty = false;
    console_install(&io);
    cprintf("abc");
    EXPECT_EQ(io.out, "");
    // Asking for the final output writes nothing itself: abc reaches io.out once, when the next
    // row begins.
    EXPECT_EQ(final_text(), "abc\n");
    cprintf("\nd");
    EXPECT_EQ(io.out, "abc\n");
    EXPECT_EQ(final_text(), "d\n");
    // The break after d does not double the one the final output adds, and the exit too ends the
    // row just once.
    cprintf("\n");
    EXPECT_EQ(final_text(), "d\n");
    EXPECT_EQ(exit_status_of([] { exit_program(0); }), 0);
    EXPECT_EQ(io.out, "abc\nd\n");
}

// Standard output and standard error may go to one file: the row so far is
// written before the error line.
TEST_F(ConsoleTest, PlainLogWritesTheRowBeforeAnErrorLine)
{
    io.is_out_tty = false;
    console_install(&io);
    cprintf("prompt: ");
    // Copied now, since error_line itself writes the held row to io.out.
    const std::string out_before = io.out;
    error_line("zeb: bad");
    EXPECT_EQ(out_before, "");
    EXPECT_EQ(io.out, "prompt: ");
    EXPECT_EQ(io.err, "\nzeb: bad\n");
    EXPECT_EQ(exit_status_of([] { exit_program(1); }), 1);
    // The break in front of the error went to standard error, so standard output still gets its
    // own at the exit.
    EXPECT_EQ(io.out, "prompt: \n");
}

TEST_F(ConsoleTest, PlainLogEndsAtTheEndOfInput)
{
    io.is_out_tty = false;
    use(InputSource::stream);
    io.type("*.TXT\n");
    cprintf("1 -> Specify files to consider: ");
    char word[40];
    read_word(word, sizeof word);
    cprintf("\n     More files to consider? (y/n) ");
    // The word and its line break used up the input, so the wait for a key ends the program with
    // status 1.
    EXPECT_EQ(exit_status_of([] { getche(); }), 1);
    // Two breaks follow the word: the one typed after it and the one that starts the question.
    EXPECT_EQ(io.out, "1 -> Specify files to consider: *.TXT\n\n     More files to consider? (y/n) \n");
    EXPECT_EQ(io.err, "\nzeb: input ended\n");
}

// A program reading the log through a pipe sees each question before the
// program waits for its answer, with the words typed at the prompts.
TEST_F(ConsoleTest, PlainLogWritesThePromptBeforeEachWait)
{
    io.is_out_tty = false;
    use(InputSource::stream);
    // The quotes and the backslash keep a blank inside a word; the log shows them as typed, while
    // the word comes back without them.
    io.type("\"my files/*\" b\\ c\nyz");
    const std::string prompt = "1 -> Specify files to consider: ";
    const std::string question = "\n     More files to consider? (y/n) ";
    cprintf("1 -> Specify files to consider: ");
    char word[40];
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "my files/*");
    cprintf("\n     More files to consider? (y/n) ");
    // The fake notes the length of io.out at each key read, so the count so far is the index of
    // the next key, the first of the answer.
    const std::size_t question_key = io.out_at_key.size();
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "b c");
    cprintf("\nmenu: ");
    const ScreenSpot spot = note_cursor();
    getche();
    erase_at(spot);
    getche();
    EXPECT_EQ(exit_status_of([] { exit_program(0); }), 0);
    const std::string log = prompt + "\"my files/*\"" + question + "b\\ c\n\nmenu: z\n";
    EXPECT_EQ(io.out, log);
    // One entry for each typed byte: 12 for the quoted word, 1 blank, 4 for the second word, 1
    // line break, then y and z. Index 19 is therefore the z.
    ASSERT_EQ(io.out_at_key.size(), 20u);
    EXPECT_EQ(io.out_at_key[0], prompt.size()) << "the prompt before its word";
    EXPECT_EQ(io.out.substr(0, io.out_at_key[question_key]), prompt + "\"my files/*\"" + question)
        << "the question before its answer";
    // Dropping the last two bytes, z and its line break, leaves the log up to the menu prompt: the
    // y was erased without having been written.
    EXPECT_EQ(io.out.substr(0, io.out_at_key[19]), log.substr(0, log.size() - 2)) << "a refused key leaves nothing";
}

// ---- line ends on a terminal --------------------------------------------

struct LineEndCase {
    // True when the terminal itself turns LF into CR LF; line_break is then what the console has
    // to send.
    bool adds_cr;
    const char* line_break;
};

class LineEnds : public ConsoleTest, public ::testing::WithParamInterface<LineEndCase> {};

// The terminal must receive exactly CR LF: where its output processing adds
// the CR, the console sends LF alone.
TEST_P(LineEnds, FollowTheTerminalsOutputProcessing)
{
    const std::string nl = GetParam().line_break;
    io.adds_cr = GetParam().adds_cr;
    // Error lines reach the same terminal here, so they must follow the same rule for line ends.
    io.is_err_shared = true;
    console_install(&io);
    cprintf("ab\ncd");
    EXPECT_EQ(io.out, "ab" + nl + "cd");
    io.out.clear();
    // Starting in column 1 makes the 81 characters wrap once, after the 80th. The bytes of the
    // move itself are cleared away, so that the comparison below sees just the text and its break.
    gotoxy(1, 5);
    io.out.clear();
    cprintf("%s", std::string(81, 'x').c_str()); // the wrap after column 80
    EXPECT_EQ(io.out, std::string(80, 'x') + nl + "x");
    // The 81st character left the cursor in column 2, so a break is still owed.
    EXPECT_EQ(final_text(), nl);
    error_line("broken");
    EXPECT_EQ(io.err, nl + "broken" + nl);
    io.out.clear();
    // The error line ended in column 1, where an exit adds nothing; one more character makes the
    // closing break due again.
    cprintf("y");
    EXPECT_EQ(exit_status_of([] { exit_program(0); }), 0);
    EXPECT_EQ(io.out, "y" + nl);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineEnds,
                         ::testing::Values(LineEndCase{false, "\r\n"}, LineEndCase{true, "\n"}));

} // namespace
} // namespace terminal::console_test
