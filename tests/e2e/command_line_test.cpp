// The options answer and end at once, with nothing run and the terminal
// untouched; any other argument is refused with status 2.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/dialogue.h"

namespace e2e {
namespace {

// Runs the program once per row of a table of argument lists and checks how it answers. Each row
// says which answer is due, and that choice settles both the exit status and the checks made on
// the text. The rows go through two tests: one with pipes, where the two output streams can be
// told apart, and one on a pseudo-terminal, where they arrive mixed and the terminal modes are
// compared too. A last test, outside the table, compares the short and long spellings of the
// options.
enum class Answer { usage, version, refusal };

struct ArgsCase {
    const char* name;
    std::vector<std::string> args;
    Answer answer;
    // Given as the message shows it, not as it was passed: in ControlBytes the escape byte goes in
    // and a '?' is expected. It is read for refusals only.
    std::string refused; // the argument a refusal names
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name when it reports the
// parameter.
void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }

const std::string version_line = std::string("zeb ") + ZEB_VERSION + "\n";

int status_of(Answer a) { return a == Answer::refusal ? 2 : 0; }

// The usage names what a user needs without the man page.
::testing::AssertionResult is_usage(const std::string& out)
{
    // The first entry ends in a line break, so nothing may follow CATALOG] on the usage line. In
    // the printf example the doubled backslash stands for a backslash and an n in the output, not
    // a line break.
    const char* const needed[] = {"Usage: zeb [--help | --version | --check CATALOG]\n", "interactive", "ZEB_DRIVE_A",
        "ZEB_DRIVE_B", "ZEB_FORMAT_A", "ZEB_FORMAT_B", "./drive-A", "1.44M", "UNITSxBYTES",
        "printf '*.TXT\\nnac' | zeb", "-h, --help", "-V, --version", "--check CATALOG", "ZEB_CATALOG", "Exit status: 0",
        "2 on a usage error", "--diskette N", "--at PATH", "--rebuild CATALOG --diskette N --at PATH",
        "3 when nothing differs but some copies were not reached", "524288"};
    for (const char* text : needed) {
        if (out.find(text) == std::string::npos)
            return ::testing::AssertionFailure() << "no \"" << text << "\" in:\n" << out;
    }
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    if (out.rfind("Usage: ", 0) != 0)
        return ::testing::AssertionFailure() << "does not begin with the usage line:\n" << out;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult is_refusal(const std::string& err, const std::string& refused)
{
    // With the quotes, even an empty argument leaves something to look for: ''.
    const std::string named = "'" + refused + "'";
    if (err.find(named) == std::string::npos || err.find("--help") == std::string::npos)
        return ::testing::AssertionFailure() << "names neither " << named << " nor --help: " << err;
    // The first line break must also be the last character, which allows exactly one line. The
    // check above has already found text in err, so back() has a character to return.
    if (err.rfind("zeb: ", 0) != 0 || err.back() != '\n' || err.find('\n') != err.size() - 1)
        return ::testing::AssertionFailure() << "not one line from zeb: \"" << err << "\"";
    return ::testing::AssertionSuccess();
}

// The names become parts of test names, so they must be unique and hold only letters, digits or
// underscores.
const ArgsCase kCases[] = {
    {"Help", {"--help"}, Answer::usage, ""},
    {"ShortHelp", {"-h"}, Answer::usage, ""},
    {"Version", {"--version"}, Answer::version, ""},
    {"ShortVersion", {"-V"}, Answer::version, ""},
    {"UnknownOption", {"--frobnicate"}, Answer::refusal, "--frobnicate"},
    {"Operand", {"*.TXT"}, Answer::refusal, "*.TXT"},
    {"Empty", {""}, Answer::refusal, ""},
    {"LowerCaseV", {"-v"}, Answer::refusal, "-v"},
    {"HelpWithMore", {"--help", "extra"}, Answer::refusal, "extra"},
    {"ControlBytes", {"\x1b[2J"}, Answer::refusal, "?[2J"},
    {"CheckWithoutCatalogue", {"--check"}, Answer::refusal, "--check"},
    {"CheckWithTwo", {"--check", "a", "b"}, Answer::refusal, "b"},
    {"CheckBadDiskette", {"--check", "a", "--diskette", "two"}, Answer::refusal, "two"},
    {"CheckAtWithoutDiskette", {"--check", "a", "--at", "disk.img"}, Answer::refusal, "disk.img"},
    {"RebuildWithoutAt", {"--rebuild", "a", "--diskette", "2"}, Answer::refusal, "--rebuild"},
    {"RebuildOfARange", {"--rebuild", "a", "--diskette", "2-3", "--at", "d"}, Answer::refusal, "--rebuild"},
};

class CommandLine : public ::testing::TestWithParam<ArgsCase> { };

// Without a terminal: the answer on its own stream, the other one empty,
// and no dialogue run (its input would have chosen drive A:).
TEST_P(CommandLine, AnswersOnItsStreamWithItsStatus)
{
    const ArgsCase& c = GetParam();
    TempDir dir;
    // Matches the *.TXT piped in below, so a dialogue started by mistake would find a file.
    ASSERT_TRUE(dir.write_file("A.TXT", 10));
    RunOptions o;
    o.dir = dir.path();
    o.args = c.args;
    const PipedResult r = run_piped(o, "*.TXT\nnac");
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.status.exited_with(status_of(c.answer)))
        << "code " << r.status.code << " signal " << r.status.signal;
    switch (c.answer) {
    case Answer::usage:
        EXPECT_TRUE(is_usage(r.out));
        EXPECT_EQ(r.err, "");
        break;
    case Answer::version:
        EXPECT_EQ(r.out, version_line);
        EXPECT_EQ(r.err, "");
        break;
    case Answer::refusal:
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(is_refusal(r.err, c.refused));
        break;
    }
    EXPECT_FALSE(dir.exists("drive-A"));
}

// On a terminal: the modes as they were, and on the screen only the
// answer, its line ends made CR LF by the terminal itself.
TEST_P(CommandLine, LeavesTheTerminalAsItWas)
{
    const ArgsCase& c = GetParam();
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    PtyOptions o;
    o.dir = dir.path();
    o.args = c.args;
    PtySession session(o);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_exit()) << session.screen_dump();
    EXPECT_TRUE(session.exit_status().exited_with(status_of(c.answer)));
    const termios before = session.modes_before();
    // Had the terminal begun in another mode, equal modes before and after would prove little.
    ASSERT_TRUE(before.c_lflag & ICANON) << "a fresh terminal is in line mode";
    // Read after the exit, so these are the modes the program left behind.
    const termios after = session.modes();
    EXPECT_TRUE(same_modes(before, after))
        << "before: " << describe_modes(before) << "\nafter:  " << describe_modes(after);

    std::string text = session.output();
    // Only the CR right before a line feed goes: "a\r\r\n" becomes "a\r\n", and the search resumes
    // past the erased place. The CR that remains is the program's own and fails the next check.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 1))
        text.erase(at, 1);
    EXPECT_EQ(text.find('\r'), std::string::npos) << "a CR of its own";
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "an escape sequence";
    switch (c.answer) {
    case Answer::usage:
        EXPECT_TRUE(is_usage(text));
        break;
    case Answer::version:
        EXPECT_EQ(text, version_line);
        break;
    case Answer::refusal:
        // The terminal carries both streams, so stray text on either one would break the single
        // line required here.
        EXPECT_TRUE(is_refusal(text, c.refused));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Args, CommandLine, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.name); });

// Both spellings of an option give the same answer, byte for byte.
TEST(CommandLineSpellings, ShortAndLongAgree)
{
    const std::pair<std::string, std::string> pairs[] = {{"-h", "--help"}, {"-V", "--version"}};
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    for (const auto& [short_name, long_name] : pairs) {
        RunOptions o;
        o.dir = dir.path();
        o.args = {short_name};
        const PipedResult a = run_piped(o, "");
        o.args = {long_name};
        const PipedResult b = run_piped(o, "");
        ASSERT_TRUE(a.finished && b.finished);
        EXPECT_TRUE(a.status.exited_with(0)) << short_name;
        // Two empty outputs would be equal and pass the comparison below.
        EXPECT_FALSE(a.out.empty()) << short_name;
        EXPECT_EQ(a.out, b.out) << short_name << " and " << long_name;
    }
}

} // namespace
} // namespace e2e
