// The indicator of a long proposal search, on the program built with a fake
// clock whose searches last as long as the test holds them: " searching...
// N s" right after the echoed key, counting the seconds, cut to the columns
// the row has left, and gone without a trace once the proposal comes; none
// when the output is no terminal. Quit (Ctrl-backslash) still ends the
// program during a search, the terminal restored. A key typed on the
// terminal once the indicator stands stops the search and is taken; keys
// typed before stay for the menu; no key stops it on a pipe or in a log.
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
    // Typed on the terminal while the search is held: waiting for the
    // program to read before the clock moves on.
    void type_held(const std::string& k)
    {
        ASSERT_TRUE(session->write_raw(k));
        ASSERT_TRUE(session->wait_input_waiting(static_cast<int>(k.size()))) << session->screen_dump();
    }
    // The held search's progress at `ms` takes the key typed and stops.
    void stopped_at(long ms)
    {
        ASSERT_TRUE(fake_clock.stop_search(ms)) << fake_clock.replies() << session->screen_dump();
        ASSERT_TRUE(session->wait_for_text(kStopped)) << session->screen_dump();
        ASSERT_TRUE(session->wait_idle()) << session->screen_dump();
        ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    }
    // The shipped program's first proposal and the one a Next gives after
    // it, each with the menu below it.
    void shipped_proposals(Lines& first, Lines& next)
    {
        ASSERT_NO_FATAL_FAILURE(reach_menu(drives("10x512"), {kPattern}));
        first = last_menu();
        ASSERT_NO_FATAL_FAILURE(key("n"));
        ASSERT_NO_FATAL_FAILURE(expect_at_menu());
        next = last_menu();
        session.reset();
    }

    const std::string kStopped = "   Search stopped by a key; Next searches again.";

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

// 'e' as the key: were it not taken, the menu would end the program.
TEST_F(SearchIndicator, AKeyStopsANextAndTheProposalStaysOnTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(make_files());
    Lines first;
    Lines next;
    ASSERT_NO_FATAL_FAILURE(shipped_proposals(first, next));
    ASSERT_NE(first, next);

    ASSERT_NO_FATAL_FAILURE(reach_drive_prompt(held()));
    ASSERT_NO_FATAL_FAILURE(press_into_search("a"));
    ASSERT_NO_FATAL_FAILURE(end_search());
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    ASSERT_EQ(last_menu(), first);
    const int prompt_line = last_index();
    ASSERT_NO_FATAL_FAILURE(press_into_search("n"));
    ASSERT_NO_FATAL_FAILURE(search_until(1000));
    expect_row(text::menu3 + " n searching... 1");
    ASSERT_NO_FATAL_FAILURE(type_held("e"));
    ASSERT_NO_FATAL_FAILURE(stopped_at(1500));
    EXPECT_EQ(lines_from(prompt_line), joined({text::menu3 + " n", "", kStopped, ""}, first))
        << session->screen_dump();

    // Next searches again from the proposal on the screen.
    ASSERT_NO_FATAL_FAILURE(press_into_search("n"));
    ASSERT_NO_FATAL_FAILURE(end_search());
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    EXPECT_EQ(last_menu(), next);
}

TEST_F(SearchIndicator, AStoppedFirstProposalIsEmptyAndNextSearchesItAgain)
{
    ASSERT_NO_FATAL_FAILURE(make_files());
    Lines first;
    Lines next;
    ASSERT_NO_FATAL_FAILURE(shipped_proposals(first, next));

    ASSERT_NO_FATAL_FAILURE(reach_drive_prompt(held()));
    const int prompt_line = last_index();
    ASSERT_NO_FATAL_FAILURE(press_into_search("a"));
    ASSERT_NO_FATAL_FAILURE(search_until(1000));
    expect_row(e2e::text::press + " a searching... 1 s");
    ASSERT_NO_FATAL_FAILURE(type_held("e"));
    ASSERT_NO_FATAL_FAILURE(stopped_at(1500));
    const std::string no_units = "***TOTALS: Size      0, AllocatedUnits     0, NotAllocated    10";
    const Lines empty = joined(proposal(1, {'A', 10, 512}, {}, no_units), menu(false));
    EXPECT_EQ(lines_from(prompt_line), joined({e2e::text::press + " a", "", kStopped, ""}, empty))
        << session->screen_dump();

    ASSERT_NO_FATAL_FAILURE(press_into_search("n"));
    ASSERT_NO_FATAL_FAILURE(end_search());
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    EXPECT_EQ(last_menu(), first);
    EXPECT_EQ(session->output().find("No more collections"), std::string::npos) << session->screen_dump();
}

// 'v' typed while the search runs but before the indicator stands: the
// search goes on to its end, and the menu shows the proposal twice.
TEST_F(SearchIndicator, KeysTypedBeforeTheIndicatorStayForTheMenu)
{
    ASSERT_NO_FATAL_FAILURE(make_files());
    ASSERT_NO_FATAL_FAILURE(reach_drive_prompt(held()));
    ASSERT_NO_FATAL_FAILURE(press_into_search("a"));
    ASSERT_NO_FATAL_FAILURE(type_held("v"));
    ASSERT_NO_FATAL_FAILURE(search_until(1000));
    expect_row(e2e::text::press + " a searching... 1 s");
    ASSERT_NO_FATAL_FAILURE(search_until(2000));
    expect_row(e2e::text::press + " a searching... 2 s");
    ASSERT_NO_FATAL_FAILURE(end_search());
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    EXPECT_EQ(count_lines(session->lines(), "***Proposed For Destination Diskette #1:"), 2) << session->screen_dump();
    EXPECT_EQ(session->output().find("Search stopped"), std::string::npos) << session->screen_dump();
}

// Keys from a pipe, the screen a terminal: the indicator stands, and the
// byte that comes during the search is the menu's.
TEST_F(SearchIndicator, NoKeyStopsASearchWhenTheInputIsAPipe)
{
    ASSERT_NO_FATAL_FAILURE(make_files());
    PtyOptions o = held();
    o.stdin_text = kPattern + "\nna";
    o.keeps_stdin_open = true;
    session = std::make_unique<PtySession>(o);
    ASSERT_TRUE(session->started());
    ASSERT_TRUE(fake_clock.wait_held()) << fake_clock.replies() << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(search_until(1000));
    expect_row(e2e::text::press + " a searching... 1 s");
    ASSERT_TRUE(session->write_stdin("e"));
    ASSERT_NO_FATAL_FAILURE(search_until(2000));
    expect_row(e2e::text::press + " a searching... 2 s");
    ASSERT_TRUE(fake_clock.end_search()) << fake_clock.replies() << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_EQ(session->output().find("Search stopped"), std::string::npos) << session->screen_dump();
    EXPECT_NE(session->output().find("files have not been allocated."), std::string::npos) << session->screen_dump();
}

// Keys from the terminal, the dialogue into a file: no indicator, and the
// key typed during the search is the menu's.
TEST_F(SearchIndicator, NoKeyStopsASearchWhenTheOutputIsAPlainLog)
{
    ASSERT_NO_FATAL_FAILURE(make_files());
    PtyOptions o = held();
    o.stdout_path = dir.path("log.txt");
    session = std::make_unique<PtySession>(o);
    ASSERT_TRUE(session->started());
    ASSERT_TRUE(session->wait_idle());
    ASSERT_NO_FATAL_FAILURE(keys(kPattern + "\r"));
    ASSERT_NO_FATAL_FAILURE(key("n"));
    ASSERT_NO_FATAL_FAILURE(press_into_search("a"));
    ASSERT_NO_FATAL_FAILURE(search_until(1000));
    ASSERT_NO_FATAL_FAILURE(type_held("e"));
    ASSERT_NO_FATAL_FAILURE(search_until(2000));
    ASSERT_TRUE(fake_clock.end_search()) << fake_clock.replies();
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    std::string log;
    ASSERT_TRUE(testing_support::read_file(o.stdout_path, &log));
    EXPECT_EQ(log.find("Search stopped"), std::string::npos) << log;
    EXPECT_EQ(log.find("searching"), std::string::npos) << log;
    EXPECT_NE(log.find("files have not been allocated."), std::string::npos) << log;
}

} // namespace
} // namespace loop
} // namespace e2e
