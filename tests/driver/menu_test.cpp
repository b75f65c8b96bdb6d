#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "driver/main_driver.h"
#include "driver/menu.h"
#include "tests/terminal/console_fixture.h"
#include "tests/support/fake_console.h"
#include "tests/support/run_state_fixture.h"

namespace {

using terminal::console_test::Screen;
using testing_support::FakeConsole;
using testing_support::files_of_units;

const std::string prompt_end = "respectively: ";

std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// On 64 columns the prompt's 63 characters leave the echo of a key the
// row's last column, and the cursor wraps to the next row behind it.
TEST(Menu, EchoFillingTheRowIsErasedAtThePromptsEnd)
{
    model::RunState& rs = files_of_units({1}, 7);
    FakeConsole console("qe");
    console.cols = 64;
    driver::rebuild(rs);
    EXPECT_EQ(driver::menu(rs), driver::MenuExit::end);
    ASSERT_EQ(console.cursor_at_key.size(), 2u);
    EXPECT_EQ(console.cursor_at_key[0].first, 64);
    EXPECT_EQ(console.cursor_at_key[1], console.cursor_at_key[0]);
    Screen shown(console.rows, console.cols);
    shown.feed(console.out);
    EXPECT_TRUE(shown.faults.empty());
    const std::string prompt_row = shown.row(console.cursor_at_key[0].second);
    ASSERT_EQ(prompt_row.size(), 64u);
    EXPECT_EQ(prompt_row.substr(49), "respectively: e");
}

// The program's own setting: keys from a terminal, cursor and function keys
// decoded.
void on_terminal(FakeConsole& console)
{
    console.source_kind = terminal::InputSource::terminal;
    terminal::console_install(&console);
}

enum class Setup {
    proposal, // A, B and C of 4, 3 and 3 units on 7 free: A and B proposed
    empty,    // the only file too big: the empty proposal
    excluded, // as proposal, with C excluded for this diskette
};

model::RunState& menu_state(Setup setup)
{
    if (setup == Setup::empty)
        return files_of_units({9}, 7);
    model::RunState& rs = files_of_units({4, 3, 3}, 7);
    std::strcpy(rs.f_name[0], "A");
    std::strcpy(rs.f_name[1], "B");
    std::strcpy(rs.f_name[2], "C");
    if (setup == Setup::excluded) {
        rs.dest_d[2] = rs.d;
        rs.del = 1;
    }
    return rs;
}

struct KeyCase {
    const char* keys;
    Setup setup;
    driver::MenuExit exit;
    int times_shown;
    const char* after_echo; // what follows the first key's echo, at its start
    bool is_whole;          // after_echo is all that follows
    const char* shown_again; // a row the second listing shows, or ""
};

// Each command, by either of its keys, acts as the table of commands says
// and hands control where it says.
TEST(Menu, EveryCommandKeyInBothCases)
{
    using driver::MenuExit;
    const std::string listing = "\r\n***Proposed For Destination Diskette #1:";
    const KeyCase cases[] = {
        {"w", Setup::empty, MenuExit::accept, 1, "\r\n   No files to Write", true, ""},
        {"W", Setup::empty, MenuExit::accept, 1, "\r\n   No files to Write", true, ""},
        {"m", Setup::empty, MenuExit::accept, 1, "\r\n   No files to Move", true, ""},
        {"M", Setup::empty, MenuExit::accept, 1, "\r\n   No files to Move", true, ""},
        {"ve", Setup::proposal, MenuExit::end, 2, listing.c_str(), false, "  2 B "},
        {"Ve", Setup::proposal, MenuExit::end, 2, listing.c_str(), false, "  2 B "},
        {"x\r", Setup::proposal, MenuExit::rebuild, 1,
         "\r\nEnter identifiers (FIDs, see above) of files to be eXcluded:\r\n", false, ""},
        {"X\r", Setup::proposal, MenuExit::rebuild, 1,
         "\r\nEnter identifiers (FIDs, see above) of files to be eXcluded:\r\n", false, ""},
        {"xe", Setup::empty, MenuExit::end, 2, "\r\n   No files to eXclude\r\n***Proposed", false, ""},
        {"Xe", Setup::empty, MenuExit::end, 2, "\r\n   No files to eXclude\r\n***Proposed", false, ""},
        {"r", Setup::proposal, MenuExit::rebuild, 1, "\r\n   No files to Recall", true, ""},
        {"R", Setup::proposal, MenuExit::rebuild, 1, "\r\n   No files to Recall", true, ""},
        {"r\r", Setup::excluded, MenuExit::rebuild, 1, "\r\nExcluded files:\r\n", false, ""},
        {"R\r", Setup::excluded, MenuExit::rebuild, 1, "\r\nExcluded files:\r\n", false, ""},
        {"ne", Setup::proposal, MenuExit::end, 2, listing.c_str(), false, "  2 C "},
        {"Ne", Setup::proposal, MenuExit::end, 2, listing.c_str(), false, "  2 C "},
        {"c", Setup::proposal, MenuExit::accept, 1, "", true, ""},
        {"C", Setup::proposal, MenuExit::accept, 1, "", true, ""},
        {"e", Setup::proposal, MenuExit::end, 1, "", true, ""},
        {"E", Setup::proposal, MenuExit::end, 1, "", true, ""},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.keys);
        model::RunState& rs = menu_state(c.setup);
        FakeConsole console;
        on_terminal(console);
        driver::rebuild(rs);
        console.restart(c.keys);
        EXPECT_EQ(driver::menu(rs), c.exit);
        EXPECT_TRUE(console.keys.empty());
        EXPECT_EQ(count_of(console.out, prompt_end), static_cast<std::size_t>(c.times_shown));
        const std::size_t echo = console.out.find(prompt_end + c.keys[0]);
        ASSERT_NE(echo, std::string::npos);
        const std::string rest = console.out.substr(echo + prompt_end.size() + 1);
        const std::string after_echo = c.after_echo;
        if (c.is_whole) {
            EXPECT_EQ(rest, after_echo);
        } else {
            EXPECT_EQ(rest.compare(0, after_echo.size(), after_echo), 0) << rest;
        }
        if (*c.shown_again != '\0') {
            EXPECT_NE(rest.find(c.shown_again), std::string::npos) << rest;
        }
    }
}

TEST(Menu, ContinueCountsEveryMemberAsCopied)
{
    for (const char* key : {"c", "C"}) {
        model::RunState& rs = menu_state(Setup::proposal);
        FakeConsole console;
        on_terminal(console);
        driver::rebuild(rs);
        ASSERT_EQ(rs.search.fn, 2);
        console.restart(key);
        EXPECT_EQ(driver::menu(rs), driver::MenuExit::accept) << key;
        EXPECT_TRUE(rs.copies.member_copied[0]) << key;
        EXPECT_TRUE(rs.copies.member_copied[1]) << key;
    }
}

// Keys that are no command, printable or not, and cursor and function keys
// (Right arrow's scan code is 'M', Insert's 'R'), leave the prompt line as
// it was, with the cursor right after the prompt; the menu is not shown
// again.
TEST(Menu, KeysThatAreNoCommandAreErased)
{
    const char* refused[] = {"q",    " ",    "}",      "~",      "\x7f",   "\r",    "\n",
                             "\a",   "\x80", "\xff",   "\x1b[C", "\x1b[2~", "\x1bOP", "qz}~"};
    for (const char* keys : refused) {
        SCOPED_TRACE(testing::PrintToString(std::string(keys)));
        model::RunState& rs = menu_state(Setup::proposal);
        FakeConsole console;
        on_terminal(console);
        driver::rebuild(rs);
        console.restart(std::string(keys) + "e");
        EXPECT_EQ(driver::menu(rs), driver::MenuExit::end);
        EXPECT_EQ(count_of(console.out, prompt_end), 1u);
        ASSERT_FALSE(console.cursor_at_key.empty());
        for (const auto& at : console.cursor_at_key)
            EXPECT_EQ(at, console.cursor_at_key[0]);
        Screen shown(console.rows, console.cols);
        shown.feed(console.out);
        EXPECT_TRUE(shown.faults.empty());
        const std::string prompt_row = shown.row(console.cursor_at_key[0].second);
        ASSERT_GE(prompt_row.size(), prompt_end.size() + 1);
        EXPECT_EQ(prompt_row.substr(prompt_row.size() - prompt_end.size() - 1), prompt_end + "e");
        EXPECT_EQ(rs.search.fn, 2);
        EXPECT_EQ(rs.del, 0);
    }
}

} // namespace
