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
    bool stdin_from_file; // words from a file holding "A.TXT\n"
    std::function<bool(PtySession&)> leave; // from where the run first waits
};

void PrintTo(const WayOut& c, std::ostream* os) { *os << c.name; }

class TerminalModes : public Dialogue, public ::testing::WithParamInterface<WayOut> { };

TEST_P(TerminalModes, AreRestoredAfterTheRun)
{
    const WayOut& way = GetParam();
    ASSERT_TRUE(dir.write_file("A.TXT", 10));
    PtyOptions o = options();
    if (way.stdin_from_file)
        o.stdin_text = "A.TXT\n";
    session = std::make_unique<PtySession>(o);
    ASSERT_TRUE(session->started());
    const termios before = session->modes_before();
    ASSERT_TRUE(before.c_lflag & ICANON) << "a fresh terminal is in line mode";

    if (way.stdin_from_file) {
        ASSERT_TRUE(session->wait_for_text(text::more)) << session->screen_dump();
    } else {
        ASSERT_TRUE(session->wait_for_text(text::prompt(1))) << session->screen_dump();
    }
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
        WayOut{"NormalEnd", false, [](PtySession& s) { return s.type("*.XYZ\r") && s.send_key("n"); }},
        WayOut{"Sigterm", false, [](PtySession& s) { return s.send_signal(SIGTERM); }},
        WayOut{"Sigusr1", false, [](PtySession& s) { return s.send_signal(SIGUSR1); }},
        WayOut{"Sigalrm", false, [](PtySession& s) { return s.send_signal(SIGALRM); }},
        WayOut{"Realtime", false, [](PtySession& s) { return s.send_signal(SIGRTMIN + 1); }},
        WayOut{"CtrlBackslash", false, [](PtySession& s) { return s.send_key("\x1c"); }},
        // Keys come from the terminal, words from the file, which then ends.
        WayOut{"EndOfInput", true, [](PtySession& s) { return s.send_key("y"); }}),
    [](const auto& info) { return std::string(info.param.name); });

class EndOfInput : public Dialogue { };

TEST_F(EndOfInput, EndsWithStatus1AndOneLineOnStandardError)
{
    ASSERT_TRUE(dir.write_file("A.TXT", 10));
    PtyOptions o = options();
    o.stdin_text = "A.TXT\n";
    o.separate_stderr = true;
    session = std::make_unique<PtySession>(o);
    ASSERT_TRUE(session->wait_for_text(text::more)) << session->screen_dump();
    ASSERT_TRUE(session->wait_idle()) << session->screen_dump();
    // The word came from the file, unechoed.
    EXPECT_EQ(dialogue(), (std::vector<std::string>{text::prompt(1), text::more}));
    ASSERT_TRUE(session->send_key("y"));
    ASSERT_TRUE(session->wait_exit()) << session->screen_dump();
    EXPECT_TRUE(session->exit_status().exited_with(1));
    EXPECT_EQ(dialogue(), (std::vector<std::string>{text::prompt(1), text::more + " y", text::prompt(2)}));
    EXPECT_TRUE(is_one_error_line(session->stderr_text()));
}

} // namespace
} // namespace e2e
