// The program holds the terminal in its own mode while it runs and leaves it
// as it found it on every way out.
#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/e2e/dialogue.h"

namespace e2e {
namespace {

struct WayOut {
    const char* name;
    std::function<bool(PtySession&)> leave; // from where the run first waits
};

void PrintTo(const WayOut& c, std::ostream* os) { *os << c.name; }

class TerminalModes : public Dialogue, public ::testing::WithParamInterface<WayOut> { };

TEST_P(TerminalModes, AreRestoredAfterTheRun)
{
    const WayOut& way = GetParam();
    ASSERT_TRUE(dir.write_file("A.TXT", 10));
    session = std::make_unique<PtySession>(options());
    ASSERT_TRUE(session->started());
    const termios before = session->modes_before();
    ASSERT_TRUE(before.c_lflag & ICANON) << "a fresh terminal is in line mode";

    ASSERT_TRUE(session->wait_for_text(text::prompt(1))) << session->screen_dump();
    ASSERT_TRUE(session->wait_idle()) << session->screen_dump();

    const termios during = session->modes();
    EXPECT_FALSE(during.c_lflag & ICANON) << describe_modes(during);
    EXPECT_FALSE(during.c_lflag & ECHO) << describe_modes(during);
    EXPECT_TRUE(during.c_lflag & ISIG) << describe_modes(during);
    EXPECT_FALSE(during.c_iflag & (ICRNL | IXON)) << describe_modes(during);
    EXPECT_EQ(during.c_cc[VINTR], _POSIX_VDISABLE) << describe_modes(during);
    EXPECT_EQ(during.c_cc[VMIN], 1);
    EXPECT_EQ(during.c_cc[VTIME], 0);

    ASSERT_TRUE(way.leave(*session)) << session->screen_dump();
    ASSERT_TRUE(session->wait_exit()) << session->screen_dump();
    const termios after = session->modes();
    EXPECT_TRUE(same_modes(before, after))
        << "before: " << describe_modes(before) << "\nafter:  " << describe_modes(after);
}

INSTANTIATE_TEST_SUITE_P(Ways, TerminalModes,
    ::testing::Values(
        WayOut{"NormalEnd", [](PtySession& s) { return s.type("*.XYZ\r") && s.send_key("n"); }},
        WayOut{"Sigterm", [](PtySession& s) { return s.send_signal(SIGTERM); }},
        WayOut{"Sigusr1", [](PtySession& s) { return s.send_signal(SIGUSR1); }},
        WayOut{"Sigalrm", [](PtySession& s) { return s.send_signal(SIGALRM); }},
        WayOut{"Realtime", [](PtySession& s) { return s.send_signal(SIGRTMIN + 1); }},
        WayOut{"CtrlBackslash", [](PtySession& s) { return s.send_key("\x1c"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// With standard input a pipe, keys and words come from it even though a
// terminal exists, and the terminal is never taken into the program's mode.
class ScriptOnATerminal : public Dialogue { };

TEST_F(ScriptOnATerminal, EndsAtTheEndOfItsInputWithStatus1AndOneLineOnStandardError)
{
    ASSERT_TRUE(dir.write_file("A.TXT", 10));
    PtyOptions o = options();
    o.stdin_text = "A.TXT\n";
    o.separate_stderr = true;
    session = std::make_unique<PtySession>(o);
    ASSERT_TRUE(session->wait_exit()) << session->screen_dump();
    EXPECT_TRUE(session->exit_status().exited_with(1));
    // The word came from the pipe, unechoed; the answer to "more" is its end.
    EXPECT_EQ(dialogue(), (std::vector<std::string>{text::prompt(1), text::more}));
    EXPECT_TRUE(is_one_error_line(session->stderr_text()));
    EXPECT_TRUE(same_modes(session->modes_before(), session->modes()));
}

TEST_F(ScriptOnATerminal, LeavesTheModesAloneAndStopsAtCtrlC)
{
    ASSERT_TRUE(dir.write_file("A.TXT", 10));
    PtyOptions o = options();
    o.stdin_text = "A.TXT\n";
    o.keeps_stdin_open = true;
    session = std::make_unique<PtySession>(o);
    ASSERT_TRUE(session->wait_for_text(text::more)) << session->screen_dump();
    ASSERT_TRUE(session->wait_idle()) << session->screen_dump();
    const termios before = session->modes_before();
    const termios during = session->modes();
    EXPECT_TRUE(same_modes(before, during))
        << "before: " << describe_modes(before) << "\nduring: " << describe_modes(during);
    // The untouched terminal turns Ctrl-C into SIGINT, as for any pipeline.
    ASSERT_TRUE(session->write_raw("\x03"));
    ASSERT_TRUE(session->wait_exit()) << session->screen_dump();
    EXPECT_EQ(session->exit_status().signal, SIGINT);
    EXPECT_FALSE(session->exit_status().core_dumped);
    EXPECT_TRUE(same_modes(before, session->modes()));
}

} // namespace
} // namespace e2e
