// The indicator of a long proposal search, on the program built with a fake
// clock whose searches last as long as the test holds them: " searching...
// N s" right after the echoed key, counting the seconds, cut to the columns
// the row has left, and gone without a trace once the proposal comes; none
// when the output is no terminal. Quit (Ctrl-backslash) still ends the
// program during a search, the terminal restored.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "tests/e2e/fake_time.h"
#include "tests/e2e/loop_support.h"

namespace e2e {
namespace loop {
namespace {

const std::string kPattern = "s/*.BIN";

class SearchIndicator : public Loop {
protected:
    // The program ends before the clock's pipes close.
    void TearDown() override { session.reset(); }

    // Units 7, 5, 5 and 3 on 10 free units.
    void make_files()
    {
        ASSERT_NO_FATAL_FAILURE(make_file("s/A.BIN", 7 * 512));
        ASSERT_NO_FATAL_FAILURE(make_file("s/B.BIN", 5 * 512 - 100));
        ASSERT_NO_FATAL_FAILURE(make_file("s/C.BIN", 5 * 512 - 100));
        ASSERT_NO_FATAL_FAILURE(make_file("s/D.BIN", 3 * 512));
    }
    PtyOptions held() const
    {
        PtyOptions o = drives("10x512");
        fake_clock.add_to(o);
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
    // Presses a key that starts a search and waits until the search is held.
    void press_into_search(const std::string& k)
    {
        ASSERT_TRUE(session->write_raw(k));
        ASSERT_TRUE(fake_clock.wait_held()) << fake_clock.replies() << session->screen_dump();
    }
    // The held search has run `ms` milliseconds since the clock's start.
    void search_until(long ms) { ASSERT_TRUE(fake_clock.step_search(ms)) << fake_clock.replies() << session->screen_dump(); }
    void end_search()
    {
        ASSERT_TRUE(fake_clock.end_search()) << fake_clock.replies() << session->screen_dump();
        ASSERT_TRUE(session->wait_idle()) << session->screen_dump();
    }
    // The frame stays while the clock stands, so the wait cannot miss it.
    void expect_row(const std::string& row)
    {
        EXPECT_TRUE(session->wait_for_text(row)) << session->screen_dump();
    }

    FakeClock fake_clock{true};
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

    ASSERT_NO_FATAL_FAILURE(reach_drive_prompt(held()));
    const int cursor_col = session->cursor_col();
    ASSERT_NO_FATAL_FAILURE(press_into_search("a"));
    ASSERT_NO_FATAL_FAILURE(search_until(1000));
    expect_row(e2e::text::press + " a searching... 1 s");
    ASSERT_NO_FATAL_FAILURE(search_until(2000));
    expect_row(e2e::text::press + " a searching... 2 s");
    EXPECT_EQ(session->cursor_col(), cursor_col + 1) << "the cursor stays behind the echoed key";
    ASSERT_NO_FATAL_FAILURE(end_search());
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());

    // On the menu's row 15 columns are left: the text is cut there.
    ASSERT_NO_FATAL_FAILURE(press_into_search("n"));
    ASSERT_NO_FATAL_FAILURE(search_until(3000));
    expect_row(text::menu3 + " n searching... 1");
    EXPECT_EQ(session->row_trimmed(session->cursor_row()).size(), 80u - 1u) << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(end_search());
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    EXPECT_EQ(session->lines(), want) << session->screen_dump();
}

TEST_F(SearchIndicator, NothingForTheFirstHalfSecond)
{
    ASSERT_NO_FATAL_FAILURE(make_files());
    ASSERT_NO_FATAL_FAILURE(reach_drive_prompt(held()));
    ASSERT_NO_FATAL_FAILURE(press_into_search("a"));
    ASSERT_NO_FATAL_FAILURE(search_until(499));
    ASSERT_TRUE(session->wait_idle()) << session->screen_dump();
    EXPECT_EQ(session->row_trimmed(session->cursor_row()), e2e::text::press + " a") << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(search_until(500));
    expect_row(e2e::text::press + " a searching... 1 s");
    ASSERT_NO_FATAL_FAILURE(end_search());
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
}

TEST_F(SearchIndicator, NoneWhenTheOutputIsNoTerminal)
{
    ASSERT_NO_FATAL_FAILURE(make_files());
    const std::string input = kPattern + "\nnane";
    RunOptions shipped = drives("10x512");
    const PipedResult want = run_piped(shipped, input);
    ASSERT_TRUE(want.finished);
    // Each of the two searches (at the drive and at 'n') runs two seconds.
    RunOptions o = held();
    ASSERT_TRUE(fake_clock.write_script("1000\n2000\nend\n3000\n4000\nend\n"));
    const PipedResult got = run_piped(o, input);
    ASSERT_TRUE(got.finished);
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.out.find("searching"), std::string::npos);
    EXPECT_TRUE(got.status.exited_with(0)) << got.err;
}

TEST_F(SearchIndicator, CtrlBackslashEndsTheProgramDuringASearch)
{
    ASSERT_NO_FATAL_FAILURE(make_files());
    ASSERT_NO_FATAL_FAILURE(reach_drive_prompt(held()));
    ASSERT_NO_FATAL_FAILURE(press_into_search("a"));
    ASSERT_NO_FATAL_FAILURE(search_until(1000));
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
