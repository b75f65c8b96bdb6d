/*
 * Tests the console functions on an in-memory ConsoleIo: a test queues input bytes, calls the
 * console and compares the returned text, the cursor and the bytes sent. ConsoleTest installs the
 * fake before each test and takes it away afterwards; a changed input source or charset is
 * followed by another install. screen() replays all output since the start on a small terminal
 * model, whose cursor must agree with wherex and wherey, so it cannot be used once a test has
 * cleared io.out. The end of the process is thrown as an exception, which lets the tests look at
 * the state left behind.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/console_io.h"

namespace platform {
namespace {

// Thrown in place of ending the process: the caller of end_process never gets control back, as
// with a real exit, while the test goes on.
struct Ended {
    int status;
};

// Literal bytes in, every byte out kept; kTimedOut in `keys` is a pause
// longer than the escape timeout.
class FakeIo : public ConsoleIo {
public:
    InputSource source_kind = InputSource::terminal;
    // Holds bytes as 0 to 255, with kTimedOut between them as a pause. With InputSource::none the
    // words come from here too.
    std::deque<int> keys;
    // Standard input for InputSource::tty_keys, kept apart from the keys so that a test can see
    // which of the two was read.
    std::deque<int> words;
    std::string out;
    std::string err;
    // The console gets the size through screen_rows and screen_cols, so a test can change it
    // without another install.
    int rows = 25;
    int cols = 80;
    Charset shown_charset = Charset::utf8;
    bool is_err_shared = false;
    // One entry for each key byte asked for; a negative value is a read without a time limit.
    std::vector<int> timeouts_asked;
    // Counts reads from an empty queue of either kind, to show that the console does not read on
    // after the end.
    int reads_at_end = 0;

    void type(const std::string& bytes)
    {
        for (char c : bytes) {
            // Without the cast a byte such as 0xE9 would be queued as a negative number where char
            // is signed, and not as 233.
            keys.push_back(static_cast<unsigned char>(c));
        }
    }
    void pause() { keys.push_back(kTimedOut); }
    void give_words(const std::string& bytes)
    {
        for (char c : bytes) {
            words.push_back(static_cast<unsigned char>(c));
        }
    }

    InputSource source() const override { return source_kind; }
    int read_key_byte(int timeout_ms) override
    {
        timeouts_asked.push_back(timeout_ms);
        // Only an untimed read skips the pause. A timed read finds it at the front and gets
        // kTimedOut from next_of, which also uses it up.
        while (!keys.empty() && keys.front() == kTimedOut && timeout_ms < 0) {
            keys.pop_front(); // an untimed read waits through a pause
        }
        return next_of(keys);
    }
    int read_word_byte() override { return next_of(words); }
    void write_out(const char* bytes, std::size_t count) override { out.append(bytes, count); }
    void write_err(const char* bytes, std::size_t count) override { err.append(bytes, count); }
    int screen_rows() override { return rows; }
    int screen_cols() override { return cols; }
    [[noreturn]] void end_process(int status) override { throw Ended{status}; }
    Charset charset() const override { return shown_charset; }
    bool is_err_on_screen() const override { return is_err_shared; }

private:
    int next_of(std::deque<int>& stream)
    {
        if (stream.empty()) {
            ++reads_at_end;
            return kInputEnd;
        }
        int byte = stream.front();
        stream.pop_front();
        return byte;
    }
};

// A VT100-like screen fed with what the console sent: enough to show where
// characters landed and where the cursor is. Each UTF-8 character takes one
// cell. Anything the console must never send is noted in `faults`.
class Screen {
public:
    // Rows and columns count from 1 as the console's do, while the cells are indexed from 0.
    Screen(int rows, int cols) : rows_(rows), cols_(cols), cells_(rows, std::vector<std::string>(cols, " ")) {}

    // feed_at returns the index behind what it used, so a UTF-8 character or an escape sequence is
    // taken in one step. Each must be complete within `bytes`.
    void feed(const std::string& bytes)
    {
        for (std::size_t i = 0; i < bytes.size();) {
            i = feed_at(bytes, i);
        }
    }

    std::string row(int r) const
    {
        std::string text;
        for (const std::string& cell : cells_[r - 1]) {
            text += cell;
        }
        // Trailing blanks are cut, so an expected row cannot tell a blank that was written from a
        // cell never touched.
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        return text;
    }
    int col() const { return col_; }
    int line() const { return row_; }
    std::vector<std::string> faults;

private:
    std::size_t feed_at(const std::string& bytes, std::size_t i)
    {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == '\r') {
            col_ = 1;
            is_wrap_pending_ = false;
        } else if (b == '\n') {
            line_feed();
        } else if (b == '\b') {
            col_ = col_ > 1 ? col_ - 1 : 1;
            is_wrap_pending_ = false;
        } else if (b == '\a') {
        } else if (b == 0x1b) {
            return escape(bytes, i + 1);
        } else if (b < 32 || b == 127 || (b >= 0x80 && b < 0xC0)) {
            // Control bytes without a meaning here, DEL and a UTF-8 continuation byte without its
            // lead must not reach a terminal.
            faults.push_back("raw byte " + std::to_string(b));
        } else {
            std::size_t end = i + 1;
            while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) {
                ++end;
            }
            put(bytes.substr(i, end - i));
            return end;
        }
        return i + 1;
    }

    std::size_t escape(const std::string& bytes, std::size_t i)
    {
        // ESC D moves down one line and keeps the column, scrolling at the bottom row.
        if (i < bytes.size() && bytes[i] == 'D') {
            line_feed();
            return i + 1;
        }
        if (i >= bytes.size() || bytes[i] != '[') {
            faults.push_back("unknown escape");
            return i;
        }
        std::size_t end = i + 1;
        while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
            ++end;
        }
        std::string params = bytes.substr(i + 1, end - i - 1);
        char final_byte = end < bytes.size() ? bytes[end] : '\0';
        if (final_byte == 'H') {
            // Both start at 1 because sscanf leaves alone what the parameters do not give: ESC [ H
            // without numbers means row 1, column 1.
            int r = 1;
            int c = 1;
            std::sscanf(params.c_str(), "%d;%d", &r, &c);
            row_ = r;
            col_ = c;
            is_wrap_pending_ = false;
        } else if (final_byte == 'J' && params == "2") {
            // Clearing does not move the cursor; the console has to send the home sequence as
            // well.
            for (auto& cells : cells_) {
                cells.assign(cols_, " ");
            }
        } else {
            faults.push_back("unknown CSI " + params + final_byte);
        }
        return end + 1;
    }

    void put(const std::string& cell)
    {
        // The wrap is put off as on a VT100: a character in the last column leaves the cursor
        // there, and only the next character moves to a new row. After 80 characters and CR LF the
        // cursor is thus on row 2, not 3.
        if (is_wrap_pending_) {
            col_ = 1;
            line_feed();
        }
        cells_[row_ - 1][col_ - 1] = cell;
        if (col_ == cols_) {
            is_wrap_pending_ = true;
        } else {
            ++col_;
        }
    }

    void line_feed()
    {
        is_wrap_pending_ = false;
        if (row_ < rows_) {
            ++row_;
            return;
        }
        // At the bottom the top row is dropped and a blank one added, so the cursor's row number
        // stays the same.
        cells_.erase(cells_.begin());
        cells_.emplace_back(cols_, " ");
    }

    int rows_;
    int cols_;
    std::vector<std::vector<std::string>> cells_;
    int col_ = 1;
    int row_ = 1;
    bool is_wrap_pending_ = false;
};

// The status end_process got, or -1 when `action` returned.
int exit_status_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Ended& ended) {
        return ended.status;
    }
    return -1;
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The locale may not be installed; tests that need the width of wide characters then skip
        // themselves.
        has_utf8_locale_ = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
        console_install(&io);
    }
    void TearDown() override
    {
        // The fake is a member of the fixture and goes away with it, so the console has to let go
        // of it first.
        console_install(nullptr);
        std::setlocale(LC_CTYPE, "C");
    }
    void use(InputSource source)
    {
        // Installing again makes the console take note of the new source.
        io.source_kind = source;
        console_install(&io);
    }
    // The screen after everything sent; the model must agree with it.
    Screen screen()
    {
        // The model takes the size of this moment for the whole replay, so the size must not have
        // changed after output began.
        Screen shown(io.rows, io.cols);
        shown.feed(io.out);
        // The message is built only on a failure, so front() is not reached while the list is
        // empty.
        EXPECT_TRUE(shown.faults.empty()) << shown.faults.front();
        EXPECT_EQ(shown.col(), wherex());
        EXPECT_EQ(shown.line(), wherey());
        return shown;
    }
    std::string cgets_line()
    {
        // The first byte tells cgets the room for text with its ending null: 81 allows 80
        // characters. The count comes back in the second byte and the text starts at the third,
        // which makes 83 bytes in all.
        line_[0] = 81;
        return cgets(line_);
    }
    int cgets_count() const { return static_cast<unsigned char>(line_[1]); }

    FakeIo io;
    bool has_utf8_locale_ = false;
    char line_[83] = {};
};

// The digit tells the position, modulo ten, so a character lost or doubled in the middle changes
// the result.
std::string digits(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += static_cast<char>('0' + i % 10);
    }
    return text;
}

// ---- cgets --------------------------------------------------------------

TEST_F(ConsoleTest, CgetsEchoesAndEndsUnechoedOnEnter)
{
    cprintf("FIDs: ");
    io.type("12 5\r");
    EXPECT_EQ(cgets_line(), "12 5");
    EXPECT_EQ(cgets_count(), 4);
    // The text starts at index 2, so its four characters end at 5 and the null stands at 6.
    EXPECT_EQ(line_[6], '\0');
    Screen shown = screen();
    EXPECT_EQ(shown.row(1), "FIDs: 12 5");
    EXPECT_EQ(wherex(), 11); // behind the last character, Enter not echoed
    EXPECT_EQ(wherey(), 1);
}

struct EditCase {
    const char* what;
    // Given in parts where a hexadecimal escape would otherwise swallow a following letter:
    // "\x7fc" is one escape, not DEL and c.
    std::vector<std::string> typed;
    const char* text;
    const char* row;
};

// Names the case by its description when a test fails, instead of its raw bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.what; }

class CgetsEditing : public ConsoleTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(CgetsEditing, GivesTheLineAndTheScreen)
{
    for (const std::string& part : GetParam().typed) {
        io.type(part);
    }
    EXPECT_EQ(cgets_line(), GetParam().text) << GetParam().what;
    EXPECT_EQ(screen().row(1), GetParam().row) << GetParam().what;
}

// `text` holds the bytes as typed and `row` the glyphs shown for them, so byte 3 stays 3 in the
// line but appears as a heart. For ignored keys the scan code must go as well: 72 for the Up arrow
// would otherwise leave an H.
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
    io.type("a\x1b");
    // The pause outlasts the wait after an escape byte; without it ESC and b would be read as
    // Alt+b and dropped.
    io.pause();
    io.type("b\r");
    EXPECT_EQ(cgets_line(), "a\x1b" "b");
    EXPECT_EQ(screen().row(1), "a\xe2\x86\x90" "b");
}

TEST_F(ConsoleTest, CgetsTakesAtMost80Characters)
{
    // Of 85 digits the last five are refused and not echoed, so row 2 stays empty.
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
    // After the 80th digit the cursor is at column 1 of row 2; erasing has to go back up to column
    // 80 of row 1.
    io.type(digits(80) + "\x7f\r");
    EXPECT_EQ(cgets_line(), digits(79));
    Screen shown = screen();
    EXPECT_EQ(shown.row(1), digits(79));
    EXPECT_EQ(wherex(), 80);
    EXPECT_EQ(wherey(), 1);
}

TEST_F(ConsoleTest, CgetsErasesBackOverTheWrapAndTypesOnAgain)
{
    // Two erasures leave 78 characters; a and b then fill columns 79 and 80, and the cursor wraps
    // again.
    io.type(digits(80) + "\x7f\x7f" + "ab\r");
    EXPECT_EQ(cgets_line(), digits(78) + "ab");
    Screen shown = screen();
    EXPECT_EQ(shown.row(1), digits(78) + "ab");
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 2);
}

TEST_F(ConsoleTest, CgetsErasesTheWrappedCharacterAfterAScroll)
{
    // On the bottom row the wrap scrolls the screen, so the line now stands on row 24 and the
    // erased character has to be looked for there.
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
    io.cols = 60;
    gotoxy(1, 3);
    io.type(std::string(61, 'b') + "c9c\r");
    cgets_line();
    // With 60 columns, position 0 is row 3, column 1; position 61 is row 4, column 2; and position
    // 63 is row 4, column 4. Both c are blanked, while the b and the 9 beside them stay.
    for (std::size_t p : {0u, 61u, 63u})
        blank_typed(p);
    Screen shown = screen();
    EXPECT_EQ(shown.row(3), " " + std::string(59, 'b'));
    EXPECT_EQ(shown.row(4), "b 9");
}

// A noted place follows a terminal that lost rows below the cursor.
TEST_F(ConsoleTest, NotedSpotFollowsAShrinkingScreen)
{
    gotoxy(1, 25);
    cprintf("prompt: ");
    const ScreenSpot after_prompt = note_cursor();
    io.rows = 20;
    ASSERT_TRUE(goto_spot(after_prompt));
    EXPECT_EQ(wherex(), 9);
    EXPECT_EQ(wherey(), 20);
}

// ---- read_word ----------------------------------------------------------

TEST_F(ConsoleTest, TerminalWordsTwoOnOneLine)
{
    // The first call reads the line up to Enter and hands out abc; the rest waits for the second
    // call.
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
    // Enter on an empty line and on one of blanks moves down a row each time, so abc lands on row
    // 3 and its own Enter leaves the cursor on row 4.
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
    // One Backspace takes both bytes of the e acute; removing a single byte would leave half a
    // character in the word.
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
    io.type("ab\xc3\xa9" "cdef\r");
    // Room for three bytes and the null. After ab the two-byte character does not fit, but the c
    // does; d, e and f are refused without echo, and the result is still ok.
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
    // This getch takes the 0 that announces an extended key and leaves the scan code waiting.
    ASSERT_EQ(getch(), 0);
    char word[40];
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "x"); // not "Hx": 72 was the Up arrow's scan code
}

TEST_F(ConsoleTest, TerminalWordTooLongForALaterBuffer)
{
    io.type("abc defghij\r");
    char word[40];
    read_word(word, sizeof word);
    // The line was typed for a buffer of 40, so its second word can be longer than this one holds.
    // What does not fit is dropped: the next call gives k, not ghij.
    char small[4];
    EXPECT_EQ(read_word(small, sizeof small), WordRead::too_long);
    EXPECT_STREQ(small, "def");
    io.type("k\r");
    EXPECT_EQ(read_word(small, sizeof small), WordRead::ok);
    EXPECT_STREQ(small, "k");
}

TEST_F(ConsoleTest, TtyKeysWordsComeUnechoedFromStandardInput)
{
    // Here words come from standard input and keys from the terminal, so getch between two words
    // does not disturb them. The console did not read the words as keys and echoes none of them.
    use(InputSource::tty_keys);
    io.give_words("one two\n\n  three\n");
    io.type("y");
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

TEST_F(ConsoleTest, TtyKeysTooLongWordIsConsumedWhole)
{
    use(InputSource::tty_keys);
    // The d to g that did not fit must not come back as the next word.
    io.give_words("abcdefg hi\n");
    char word[4];
    EXPECT_EQ(read_word(word, sizeof word), WordRead::too_long);
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(read_word(word, sizeof word), WordRead::ok);
    EXPECT_STREQ(word, "hi");
}

TEST_F(ConsoleTest, NoTerminalScriptSelectsAnswersAndChooses)
{
    use(InputSource::none);
    // Words and keys share one stream here, so the line feed behind *.TXT has to go with the word,
    // or the first getche would get it instead of the n.
    io.type("*.TXT\nnac");
    char word[40];
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "*.TXT");
    EXPECT_EQ(getche(), 'n');
    EXPECT_EQ(getche(), 'a');
    EXPECT_EQ(getch(), 'c');
}

TEST_F(ConsoleTest, NoTerminalWordTakesOnlyTheWhiteSpaceThatEndsIt)
{
    use(InputSource::none);
    io.type("\n\n  a b\ny");
    char word[40];
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "a");
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "b");
    EXPECT_EQ(getch(), 'y'); // the line feed went with "b"
}

TEST_F(ConsoleTest, NoTerminalKeysAreBytesAsTheyAre)
{
    use(InputSource::none);
    io.type("\x1b[A\x7f\n\r");
    std::vector<int> keys;
    for (int i = 0; i < 6; ++i) {
        keys.push_back(getch());
    }
    // No sequence is decoded and DEL stays 127, whereas a terminal's DEL becomes 8. Only the line
    // feed is changed, to 13 like Enter.
    EXPECT_EQ(keys, (std::vector<int>{27, '[', 'A', 127, 13, 13}));
    for (int timeout : io.timeouts_asked) {
        EXPECT_LT(timeout, 0); // no escape wait
    }
}

TEST_F(ConsoleTest, NoTerminalCgetsEndsAtALineFeed)
{
    use(InputSource::none);
    // The line feed does the work of Enter, and the byte behind it is left for the next read.
    io.type("3 5\nx");
    EXPECT_EQ(cgets_line(), "3 5");
    EXPECT_EQ(getch(), 'x');
}

// ---- keys ---------------------------------------------------------------

TEST_F(ConsoleTest, GetchGivesExtendedKeysAsZeroThenScanCode)
{
    // Up arrow, F12 and F1 give two values each, and q gives one: seven calls in all.
    io.type("\x1b[A\x1b[24~\x1bOPq");
    std::vector<int> keys;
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
    // The first read waits without limit, the one after the escape byte for 50 ms, and the next
    // key without limit again.
    EXPECT_EQ(io.timeouts_asked, (std::vector<int>{-1, 50, -1}));
}

TEST_F(ConsoleTest, GetchDropsModifiedKeysWhole)
{
    // Neither Ctrl+Right nor Alt+x leaves a 0 or a scan code; the first getch already gives q.
    io.type("\x1b[1;5C\x1bxq");
    EXPECT_EQ(getch(), 'q');
}

TEST_F(ConsoleTest, GetcheEchoesThroughPutch)
{
    cprintf("(y/n) ");
    io.type("y\r");
    EXPECT_EQ(getche(), 'y');
    // The prompt takes columns 1 to 6 and the y column 7. Enter then echoes as a carriage return
    // alone, so the cursor goes to column 1 of the same row.
    EXPECT_EQ(wherex(), 8);
    EXPECT_EQ(getche(), 13);
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(screen().row(1), "(y/n) y");
}

// ---- output -------------------------------------------------------------

TEST_F(ConsoleTest, CprintfPadsAUtf8NameByColumns)
{
    // The name has seven bytes but six columns, so a width of 12 needs six blanks; padding by
    // bytes would give five. Two fields of 12 and two bars end at column 26.
    cprintf("%-12s|%12s|", "n\xc3\xa9.txt", "n\xc3\xa9.txt");
    EXPECT_EQ(io.out, "n\xc3\xa9.txt      |      n\xc3\xa9.txt|");
    EXPECT_EQ(wherex(), 27);
}

TEST_F(ConsoleTest, CprintfPadsWideCharactersByColumns)
{
    if (!has_utf8_locale_) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    cprintf("%-12s|", "\xe6\x97\xa5\xe6\x9c\xac.txt");
    // Two characters of two columns and four of one make eight, so four blanks follow, and the bar
    // stands in column 13.
    EXPECT_EQ(io.out, "\xe6\x97\xa5\xe6\x9c\xac.txt    |");
    EXPECT_EQ(wherex(), 14);
}

TEST_F(ConsoleTest, CprintfShowsNamesSafely)
{
    cprintf("%s|%-6s|", "a\x1b[2Jb\xff\n", "\x07x");
    // The escape, the invalid byte, the line feed and the bell each become a question mark, so a
    // file name cannot steer the terminal. Padding counts the replaced text: two columns and four
    // blanks.
    EXPECT_EQ(io.out, "a?[2Jb??|?x    |");
}

TEST_F(ConsoleTest, CprintfWidthNeverCuts)
{
    cprintf("%-3s|%2d", "abcdef", 12345);
    EXPECT_EQ(io.out, "abcdef|12345");
}

TEST_F(ConsoleTest, CprintfNumbersAsPrintfHasThem)
{
    long big = 2147483647L;
    cprintf("%d|%-d|%2d|%3d|%5d|%6ld|%7ld|%c|%-5d|%%", -7, 42, 3, 7, 512, 123456L, big, 'A', 9);
    char expected[128];
    // The C library's own result is the standard here. The ten digits of `big` also exceed their
    // width of 7, which must widen the field and not cut the number.
    std::snprintf(expected, sizeof expected, "%d|%-d|%2d|%3d|%5d|%6ld|%7ld|%c|%-5d|%%", -7, 42, 3, 7, 512,
                  123456L, big, 'A', 9);
    EXPECT_EQ(io.out, expected);
}

TEST_F(ConsoleTest, CprintfLineBreakIsCrLf)
{
    cprintf("ab\ncd");
    EXPECT_EQ(io.out, "ab\r\ncd");
    EXPECT_EQ(wherex(), 3);
    EXPECT_EQ(wherey(), 2);
}

TEST_F(ConsoleTest, TheLastColumnWrapsSoALineFeedLeavesABlankLine)
{
    cprintf("%s\n", std::string(80, 'x').c_str());
    // The console sends the first CR LF itself when column 80 is filled; the second comes from the
    // line feed in the format.
    EXPECT_EQ(io.out, std::string(80, 'x') + "\r\n\r\n");
    Screen shown = screen();
    EXPECT_EQ(shown.row(2), "");
    EXPECT_EQ(wherey(), 3);
}

TEST_F(ConsoleTest, AWideTerminalStillWrapsAt80)
{
    // The console keeps to 80 columns on a wider terminal, so the 81st character starts row 2.
    io.cols = 132;
    cprintf("%s", std::string(81, 'x').c_str());
    EXPECT_EQ(wherex(), 2);
    EXPECT_EQ(wherey(), 2);
    EXPECT_EQ(screen().row(2), "x");
}

TEST_F(ConsoleTest, AWideCharacterThatDoesNotFitWrapsFirst)
{
    if (!has_utf8_locale_) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    // One column is left and the character needs two, so the line break goes out before it. The
    // model gives every character one cell, so this test compares the bytes and not the screen.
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
    // Nine line feeds reach row 10 and the tenth scrolls. The noted row is gone, so goto_spot
    // sends nothing and the cursor stays.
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
    // The last seven bytes are the four that clear the screen and the three that home the cursor.
    EXPECT_EQ(io.out.substr(io.out.size() - 7), "\033[2J\033[H");
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 1);
    EXPECT_EQ(screen().row(1), "");
}

struct GotoCase {
    int cols; // of the terminal
    int col;
    int row;
    // Empty when the move is to be ignored. The sequence names the row first, the other way round
    // from gotoxy's arguments.
    const char* sent;
};

class Gotoxy : public ConsoleTest, public ::testing::WithParamInterface<GotoCase> {};

TEST_P(Gotoxy, MovesOnTheScreenAndIgnoresTheRest)
{
    io.cols = GetParam().cols;
    // Starts at a place that no case moves to, so an ignored move can be told from one that was
    // made.
    gotoxy(7, 9);
    io.out.clear();
    gotoxy(GetParam().col, GetParam().row);
    EXPECT_EQ(io.out, GetParam().sent);
    bool is_moved = *GetParam().sent != '\0';
    EXPECT_EQ(wherex(), is_moved ? GetParam().col : 7);
    EXPECT_EQ(wherey(), is_moved ? GetParam().row : 9);
}

// The column limit is the smaller of 80 and the terminal's width: 81 is refused on 132 columns,
// and 61 on a terminal of 60.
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

// Only 7, 8, 10 and 13 act as controls; 9 and 27 are shown as glyphs. Line feed goes out as ESC D
// and so keeps column 5. -55 is what 201 becomes in a signed char (201 - 256) and must give the
// same glyph.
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
    // Column 1 of the bottom row is the limit for both: Backspace has nowhere to go and sends
    // nothing, while the line feed scrolls and leaves the row at 25.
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
    // The glyphs follow the charset found at the install, so the change needs a new one.
    console_install(&io);
    EXPECT_STREQ(cp437_glyph(201), "+");
    EXPECT_STREQ(cp437_glyph(205), "=");
    EXPECT_STREQ(cp437_glyph(186), "|");
}

// ---- the way out --------------------------------------------------------

TEST_F(ConsoleTest, ExitProgramEndsTheLineFirst)
{
    cprintf("abc");
    EXPECT_FALSE(is_cursor_at_line_start());
    // The cursor stands behind abc, so a line break goes out before the status is handed to
    // end_process.
    EXPECT_EQ(exit_status_of([] { exit_program(3); }), 3);
    EXPECT_EQ(io.out, "abc\r\n");
}

TEST_F(ConsoleTest, ExitProgramInColumn1AddsNothing)
{
    cprintf("abc\n");
    EXPECT_TRUE(is_cursor_at_line_start());
    EXPECT_EQ(exit_status_of([] { exit_program(0); }), 0);
    EXPECT_EQ(io.out, "abc\r\n");
}

TEST_F(ConsoleTest, ErrorLineGoesToStandardErrorSafely)
{
    cprintf("abc");
    error_line("ZEB_DRIVE_A: %s", "bad\x1bpath");
    // The line feed in front keeps the message off the unfinished line, and the escape byte is
    // replaced as cprintf does it. The console's own output is not touched.
    EXPECT_EQ(io.err, "\nZEB_DRIVE_A: bad?path\n");
    EXPECT_EQ(io.out, "abc");
}

TEST_F(ConsoleTest, ErrorLineOnTheSameScreenMovesTheCursor)
{
    io.is_err_shared = true;
    console_install(&io);
    cprintf("abc");
    error_line("broken");
    // On a shared screen the error text moves the same cursor: the break ends row 1, the message
    // takes row 2, and the cursor is left on row 3 in column 1. The exit that follows therefore
    // has no line to end.
    EXPECT_EQ(io.err, "\r\nbroken\r\n");
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 3);
    EXPECT_EQ(exit_status_of([] { exit_program(1); }), 1);
    EXPECT_EQ(io.out, "abc"); // no second line break
}

struct EndCase {
    const char* what;
    InputSource source;
    // Called once with its source installed; it has to reach the end of the input and not return,
    // or the status would be -1.
    std::function<void()> read;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }

class EndOfInput : public ConsoleTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndOfInput, EndsTheRunWithOneLineAndStatus1)
{
    use(GetParam().source);
    cprintf("prompt: ");
    EXPECT_EQ(exit_status_of(GetParam().read), 1) << GetParam().what;
    EXPECT_EQ(io.err, "\nzeb: input ended\n") << GetParam().what;
    // The line break behind the prompt is sent even though the message itself goes to standard
    // error.
    EXPECT_EQ(io.out, "prompt: \r\n") << GetParam().what;
    // One read has to be enough to notice the end; a second could keep a terminal user waiting.
    EXPECT_EQ(io.reads_at_end, 1) << GetParam().what;
}

// At namespace scope because the lambda that uses it captures nothing. 81 is the room that cgets
// is told of.
char end_buffer[83] = {81};

INSTANTIATE_TEST_SUITE_P(
    Cases, EndOfInput,
    ::testing::Values(
        EndCase{"getch", InputSource::terminal, [] { getch(); }},
        EndCase{"getche", InputSource::terminal, [] { getche(); }},
        EndCase{"getch without a terminal", InputSource::none, [] { getch(); }},
        EndCase{"cgets", InputSource::terminal, [] { cgets(end_buffer); }},
        EndCase{"terminal word", InputSource::terminal,
                [] {
                    char word[40];
                    read_word(word, sizeof word);
                }},
        EndCase{"tty_keys word", InputSource::tty_keys,
                [] {
                    char word[40];
                    read_word(word, sizeof word);
                }},
        EndCase{"word without a terminal", InputSource::none, [] {
                    char word[40];
                    read_word(word, sizeof word);
                }}));

TEST_F(ConsoleTest, EndOfInputInsideALineEndsToo)
{
    io.type("ab");
    char word[40];
    // At a terminal a word counts only after Enter, so ab is given up and the run ends.
    EXPECT_EQ(exit_status_of([&] { read_word(word, sizeof word); }), 1);
    EXPECT_EQ(io.err, "\nzeb: input ended\n");
    EXPECT_EQ(io.out, "ab\r\n");
}

TEST_F(ConsoleTest, AWordCutByTheEndOfInputIsStillAWord)
{
    use(InputSource::none);
    io.type("*.TXT");
    char word[40];
    // Without a terminal the end of input closes a word as white space would. Only the next read,
    // which finds nothing at all, ends the run.
    EXPECT_EQ(read_word(word, sizeof word), WordRead::ok);
    EXPECT_STREQ(word, "*.TXT");
    EXPECT_EQ(exit_status_of([] { getch(); }), 1);
}

} // namespace
} // namespace platform
