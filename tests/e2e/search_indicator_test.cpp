// The indicator of a long proposal search, on the program built with slow
// searches: " searching... N s" right after the echoed key, counting the
// seconds, cut to the columns the row has left, and gone without a trace
// once the proposal comes; none when the output is no terminal. Quit
// (Ctrl-backslash) still ends the program during a search, the terminal
// restored.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "tests/e2e/loop_support.h"

namespace e2e {
namespace loop {
namespace {

const std::string kPattern = "s/*.BIN";

class SearchIndicator : public Loop {
protected:
    // Units 7, 5, 5 and 3 on 10 free units.
    void make_files()
    {
        ASSERT_NO_FATAL_FAILURE(make_file("s/A.BIN", 7 * 512));
        ASSERT_NO_FATAL_FAILURE(make_file("s/B.BIN", 5 * 512 - 100));
        ASSERT_NO_FATAL_FAILURE(make_file("s/C.BIN", 5 * 512 - 100));
        ASSERT_NO_FATAL_FAILURE(make_file("s/D.BIN", 3 * 512));
    }
    PtyOptions slow(long search_ms) const
    {
        PtyOptions o = drives("10x512");
        o.binary = ZEB_SLOW_SEARCH_BINARY;
        o.env.emplace_back("ZEB_TEST_SEARCH_MS", std::to_string(search_ms));
        return o;
    }
    // Up to the drive prompt: the pattern, then no more specifications.
    void reach_drive_prompt(const PtyOptions& o)
    {
        ASSERT_NO_FATAL_FAILURE(start(o));
        ASSERT_NO_FATAL_FAILURE(enter(kPattern));
        ASSERT_NO_FATAL_FAILURE(key("n"));
        ASSERT_EQ(session->row_trimmed(session->cursor_row()), e2e::text::press) << session->screen_dump();
    }
    // Presses a key that starts a search, without waiting for its end.
    void press_without_waiting(const std::string& k) { ASSERT_TRUE(session->write_raw(k)); }
    void expect_row(const std::string& row, std::chrono::milliseconds timeout = std::chrono::milliseconds{4000})
    {
        EXPECT_TRUE(session->wait_for_text(row, timeout)) << session->screen_dump();
    }
};

TEST_F(SearchIndicator, CountsTheSecondsAfterTheKeyAndLeavesNoTrace)
{
    ASSERT_NO_FATAL_FAILURE(make_files());
    // The same dialogue with the shipped program: the screen to come back to.
    ASSERT_NO_FATAL_FAILURE(reach_menu(drives("10x512"), {kPattern}));
    ASSERT_NO_FATAL_FAILURE(key("n"));
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    const Lines want = session->lines();
    ASSERT_EQ(want.back(), text::menu3);
    session.reset();

    ASSERT_NO_FATAL_FAILURE(reach_drive_prompt(slow(1600)));
    const int cursor_col = session->cursor_col();
    press_without_waiting("a");
    expect_row(e2e::text::press + " a searching... 1 s");
    expect_row(e2e::text::press + " a searching... 2 s");
    EXPECT_EQ(session->cursor_col(), cursor_col + 1) << "the cursor stays behind the echoed key";
    ASSERT_TRUE(session->wait_idle()) << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());

    // On the menu's row 15 columns are left: the text is cut there.
    press_without_waiting("n");
    expect_row(text::menu3 + " n searching... 1");
    EXPECT_EQ(session->row_trimmed(session->cursor_row()).size(), 80u - 1u) << session->screen_dump();
    ASSERT_TRUE(session->wait_idle()) << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    EXPECT_EQ(session->lines(), want) << session->screen_dump();
}

TEST_F(SearchIndicator, NoneWhenTheOutputIsNoTerminal)
{
    ASSERT_NO_FATAL_FAILURE(make_files());
    const std::string input = kPattern + "\nnane";
    RunOptions shipped = drives("10x512");
    const PipedResult want = run_piped(shipped, input);
    ASSERT_TRUE(want.finished);
    const PipedResult got = run_piped(slow(700), input);
    ASSERT_TRUE(got.finished);
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.out.find("searching"), std::string::npos);
    EXPECT_TRUE(got.status.exited_with(0)) << got.err;
}

TEST_F(SearchIndicator, CtrlBackslashEndsTheProgramDuringASearch)
{
    ASSERT_NO_FATAL_FAILURE(make_files());
    ASSERT_NO_FATAL_FAILURE(reach_drive_prompt(slow(60000)));
    press_without_waiting("a");
    expect_row(e2e::text::press + " a searching... 1 s");
    ASSERT_TRUE(session->write_raw("\x1c"));
    ASSERT_TRUE(session->wait_exit()) << session->screen_dump();
    EXPECT_EQ(session->exit_status().signal, SIGQUIT);
    EXPECT_TRUE(same_modes(session->modes_before(), session->modes()))
        << describe_modes(session->modes_before()) << "\n" << describe_modes(session->modes());
}

} // namespace
} // namespace loop
} // namespace e2e
