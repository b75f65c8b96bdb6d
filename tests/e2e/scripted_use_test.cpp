// Scripted use from a shell: a script piped in while a terminal shows the
// output, the output logged to a file, and the line ends a terminal gets.
#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/loop_support.h"

namespace e2e {
namespace {

// Each line break arrived as exactly CR LF: no CR doubled, no LF alone.
::testing::AssertionResult has_crlf_line_ends(const std::string& bytes)
{
    if (bytes.find("\r\r") != std::string::npos)
        return ::testing::AssertionFailure() << "a doubled CR";
    for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) {
        if (at == 0 || bytes[at - 1] != '\r')
            return ::testing::AssertionFailure() << "a LF without its CR at byte " << at;
    }
    if (bytes.find("\r\n") == std::string::npos)
        return ::testing::AssertionFailure() << "no line break at all";
    return ::testing::AssertionSuccess();
}

// `lines` holds `expected` in this order, each a whole line.
::testing::AssertionResult has_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    std::size_t at = 0;
    for (const std::string& line : expected) {
        while (at < lines.size() && lines[at] != line)
            ++at;
        if (at == lines.size())
            return ::testing::AssertionFailure() << "missing, or out of order: \"" << line << "\"";
        ++at;
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> split_lines(const std::string& log)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', from)) {
        lines.push_back(log.substr(from, at - from));
        from = at + 1;
    }
    return lines;
}

class ScriptedUse : public Dialogue { };

// The README's example typed in a terminal: the keys are the script's, and
// the terminal is left as it was.
TEST_F(ScriptedUse, ThePipeExampleInATerminalDoesWhatItSays)
{
    ASSERT_TRUE(dir.write_file("A.TXT", 300));
    ASSERT_TRUE(dir.write_file("B.TXT", 100));
    PtyOptions o = options();
    o.stdin_text = "*.TXT\nnac";
    session = std::make_unique<PtySession>(o);
    ASSERT_TRUE(session->wait_exit()) << session->screen_dump();
    EXPECT_TRUE(session->exit_status().exited_with(0)) << session->screen_dump();
    EXPECT_TRUE(has_in_order(session->lines(),
        {text::prompt(1), text::more + " n", text::report(2, 1), text::insert(1), text::press + " a",
            loop::text::menu3 + " c", loop::text::all_allocated}))
        << session->screen_dump();
    EXPECT_FALSE(dir.exists("drive-A/A.TXT")) << "c accepts without writing";
    EXPECT_TRUE(has_crlf_line_ends(session->output()));
    EXPECT_TRUE(same_modes(session->modes_before(), session->modes()));
}

// `zeb > log` typed in a terminal: keys from the terminal, the dialogue in
// the file as plain text, an echoed key that was refused gone again.
TEST_F(ScriptedUse, TheLogInAFileHoldsNoEscapeAndNoCarriageReturn)
{
    ASSERT_TRUE(dir.write_file("A.TXT", 300));
    ASSERT_TRUE(dir.write_file("B.TXT", 100));
    TempDir logs;
    PtyOptions o = options();
    o.stdout_path = logs / "zeb.log";
    session = std::make_unique<PtySession>(o);
    ASSERT_TRUE(session->started());
    ASSERT_TRUE(session->wait_idle());
    ASSERT_TRUE(session->type("*.TXT\r" "n" "a"));
    ASSERT_TRUE(session->type("q\x01" "e")); // q is no command, Ctrl-A no letter
    ASSERT_TRUE(session->wait_exit());
    EXPECT_TRUE(session->exit_status().exited_with(0));
    const std::string log = testing_support::read_file(o.stdout_path);
    EXPECT_EQ(log.find_first_of("\r\033\a\b"), std::string::npos) << log;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    EXPECT_TRUE(has_in_order(split_lines(log),
        {"", text::prompt(1) + " *.TXT", text::more + " n", text::report(2, 1), "", text::insert(1),
            text::press + " a", loop::text::header, loop::text::menu3 + " e", loop::text::not_allocated(2)}))
        << log;
    EXPECT_EQ(session->output().find("Specify"), std::string::npos) << "the screen shows none of it";
}

// A run ended by a signal still ends its log with the row it held; the
// word read from the script stands behind its prompt.
TEST_F(ScriptedUse, ASignalEndsTheLogWithTheRowHeld)
{
    ASSERT_TRUE(dir.write_file("A.TXT", 300));
    TempDir logs;
    PtyOptions o = options();
    o.stdin_text = "*.TXT\n";
    o.keeps_stdin_open = true;
    o.stdout_path = logs / "zeb.log";
    session = std::make_unique<PtySession>(o);
    ASSERT_TRUE(session->started());
    ASSERT_TRUE(session->wait_idle());
    ASSERT_TRUE(session->send_signal(SIGTERM));
    ASSERT_TRUE(session->wait_exit());
    EXPECT_EQ(session->exit_status().signal, SIGTERM);
    const std::string log = testing_support::read_file(o.stdout_path);
    const std::string end = "\n" + text::prompt(1) + " *.TXT\n\n" + text::more + " \n";
    ASSERT_GE(log.size(), end.size()) << log;
    EXPECT_EQ(log.substr(log.size() - end.size()), end) << log;
}

struct LineEndCase {
    const char* name;
    bool clears_onlcr;
};

void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }

class LineEnds : public Dialogue, public ::testing::WithParamInterface<LineEndCase> { };

// Whether or not the terminal adds the CR itself, it receives exactly CR
// LF, and the screen is the same.
TEST_P(LineEnds, ReachTheTerminalAsCrLf)
{
    ASSERT_TRUE(dir.write_file("A.TXT", 300));
    PtyOptions o = options();
    o.clears_onlcr = GetParam().clears_onlcr;
    start(o);
    EXPECT_EQ(static_cast<bool>(session->modes_before().c_oflag & ONLCR), !GetParam().clears_onlcr);
    enter("*.XYZ");
    key("n");
    ASSERT_TRUE(session->wait_exit()) << session->screen_dump();
    EXPECT_TRUE(session->exit_status().exited_with(0));
    EXPECT_EQ(dialogue(), (std::vector<std::string>{text::prompt(1) + " *.XYZ", "", text::no_match,
                              text::more + " n", text::none_selected}))
        << session->screen_dump();
    EXPECT_TRUE(has_crlf_line_ends(session->output()));
}

INSTANTIATE_TEST_SUITE_P(Terminals, LineEnds,
    ::testing::Values(LineEndCase{"AddingTheCr", false}, LineEndCase{"NotAddingTheCr", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
