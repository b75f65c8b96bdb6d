// The ways a run can be interrupted or pushed to its limits, end to end:
// suspended and resumed under a job-control shell, killed by a fatal signal,
// a specification that would pass the file table, a word that gives no full
// path, and a terminal resized under the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/loop_support.h"

namespace e2e {
namespace {

using clock = std::chrono::steady_clock;

bool program_modes(const termios& t)
{
    return !(t.c_lflag & (ICANON | ECHO)) && (t.c_lflag & ISIG) && t.c_cc[VINTR] == _POSIX_VDISABLE;
}

// /proc/PID/stat, or "" once the process is gone. Read with read(2): any
// process may end between the open and the read (ESRCH), which a stream
// buffer reports by throwing.
std::string proc_stat(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[1024];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string{};
}

// The process state letter of /proc/PID/stat ('T' when stopped), or 0.
char process_state(pid_t pid)
{
    const std::string all = proc_stat(pid);
    const std::size_t paren = all.rfind(')');
    return paren == std::string::npos || paren + 2 >= all.size() ? 0 : all[paren + 2];
}

// The parent process id in /proc/PID/stat, or 0.
pid_t parent_of(pid_t pid)
{
    const std::string all = proc_stat(pid);
    const std::size_t paren = all.rfind(')');
    if (paren == std::string::npos)
        return 0;
    std::istringstream rest(all.substr(paren + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

// The child of `parent` that runs the program, once there is one.
pid_t program_child(pid_t parent, std::chrono::milliseconds timeout = kDefaultTimeout)
{
    std::error_code ec;
    const auto binary = std::filesystem::canonical(ZEB_BINARY, ec);
    const auto deadline = clock::now() + timeout;
    while (clock::now() < deadline) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const pid_t pid = static_cast<pid_t>(std::stol(name));
            if (parent_of(pid) == parent && std::filesystem::read_symlink(entry.path() / "exe", ec) == binary)
                return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{2});
    }
    return -1;
}

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = kDefaultTimeout)
{
    const auto deadline = clock::now() + timeout;
    while (!condition()) {
        if (clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
    return true;
}

// Ctrl-Z under a shell with job control (dash, which leaves the terminal's
// modes to its jobs), then fg: the terminal is the shell's while the
// program is stopped and the program's again when it goes on, and the word
// typed across the stop reaches the program whole, echoed once.
class Suspend : public Dialogue { };

TEST_F(Suspend, GivesTheTerminalBackAndTakesItAgainAtFg)
{
    ASSERT_TRUE(dir.write_file("abc", 10));
    PtyOptions o = options();
    o.command = {"/bin/sh", "-i"};
    o.env = {{"PS1", "$ "}};
    session = std::make_unique<PtySession>(o);
    ASSERT_TRUE(session->started());
    const termios before = session->modes_before();
    ASSERT_TRUE(session->wait_for_text("$")) << session->screen_dump();
    ASSERT_TRUE(session->write_raw(std::string(ZEB_BINARY) + "\r"));
    const pid_t program = program_child(session->pid());
    ASSERT_GT(program, 0) << session->screen_dump();
    session->follow(program);
    ASSERT_TRUE(session->wait_for_text(text::prompt(1))) << session->screen_dump();
    ASSERT_TRUE(session->wait_idle()) << session->screen_dump();
    ASSERT_TRUE(program_modes(session->modes())) << describe_modes(session->modes());
    ASSERT_TRUE(session->type("ab"));

    ASSERT_TRUE(session->write_raw("\x1a"));
    ASSERT_TRUE(eventually([&] { return process_state(program) == 'T'; })) << session->screen_dump();
    ASSERT_TRUE(session->wait_for_text("Stopped")) << session->screen_dump();
    EXPECT_TRUE(same_modes(before, session->modes()))
        << "before: " << describe_modes(before) << "\nstopped: " << describe_modes(session->modes());

    ASSERT_TRUE(session->write_raw("fg\r"));
    ASSERT_TRUE(eventually([&] { return process_state(program) != 'T' && program_modes(session->modes()); }))
        << describe_modes(session->modes()) << "\n" << session->screen_dump();
    ASSERT_TRUE(session->wait_idle()) << session->screen_dump();

    const std::size_t written = session->output().size();
    ASSERT_TRUE(session->send_key("c")) << session->screen_dump();
    EXPECT_EQ(session->output().substr(written), "c") << "the terminal echoed too, or the program did not";
    // The word is "abc": the file of that name is found.
    ASSERT_TRUE(session->send_key("\r")) << session->screen_dump();
    ASSERT_TRUE(session->wait_for_text(text::more)) << session->screen_dump();
    ASSERT_TRUE(session->send_key("n"));
    ASSERT_TRUE(session->wait_for_text(text::report(1, 1))) << session->screen_dump();
    ASSERT_TRUE(session->send_key("a"));
    ASSERT_TRUE(session->wait_for_text(loop::text::menu3)) << session->screen_dump();

    ASSERT_TRUE(session->write_raw("e"));
    ASSERT_TRUE(eventually([&] { return process_state(program) == 0; })) << session->screen_dump();
    EXPECT_TRUE(same_modes(before, session->modes()))
        << "before: " << describe_modes(before) << "\nafter:  " << describe_modes(session->modes());
    ASSERT_TRUE(session->write_raw("exit\r"));
    ASSERT_TRUE(session->wait_exit()) << session->screen_dump();
}

// A fatal signal still ends the program as that signal, after the terminal
// is restored.
class FatalSignal : public Dialogue, public ::testing::WithParamInterface<int> { };

TEST_P(FatalSignal, RestoresTheTerminalThenEndsTheProgramAsTheSignal)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const termios before = session->modes_before();
    ASSERT_TRUE(program_modes(session->modes())) << describe_modes(session->modes());
    ASSERT_TRUE(session->send_signal(GetParam()));
    ASSERT_TRUE(session->wait_exit()) << session->screen_dump();
    EXPECT_EQ(session->exit_status().signal, GetParam()) << "exit code " << session->exit_status().code;
    EXPECT_TRUE(same_modes(before, session->modes()))
        << "before: " << describe_modes(before) << "\nafter:  " << describe_modes(session->modes());
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal, ::testing::Values(SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL),
    [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A specification that would pass the 1000 files of the table is taken back
// whole and the same number asked again; one that reaches exactly 1000 is
// taken.
class TooManyFiles : public Dialogue { };

TEST_F(TooManyFiles, TakesTheSpecificationBackWholeAndAsksTheSameNumber)
{
    for (const auto& [folder, count] : {std::pair<std::string, int>{"s1", 600}, {"s2", 401}, {"s3", 400}}) {
        ASSERT_TRUE(dir.make_dir(folder));
        for (int k = 0; k < count; ++k)
            ASSERT_TRUE(dir.write_file(folder + "/F" + std::to_string(k), 1));
    }
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(enter("s1/*"));
    ASSERT_NO_FATAL_FAILURE(key("y"));
    ASSERT_NO_FATAL_FAILURE(enter("s2/*"));
    ASSERT_NO_FATAL_FAILURE(key("y"));
    ASSERT_NO_FATAL_FAILURE(enter("s3/*"));
    ASSERT_NO_FATAL_FAILURE(key("n"));
    ASSERT_TRUE(session->wait_for_text(text::press)) << session->screen_dump();
    const std::vector<std::string> expected{
        text::prompt(1) + " s1/*",
        "",
        text::more + " y",
        text::prompt(2) + " s2/*",
        "",
        "     Too many files: with this specification there would be more than 1000.",
        text::more + " y",
        text::prompt(2) + " s3/*",
        "",
        text::more + " n",
        text::report(1000, 2),
    };
    const auto got = dialogue();
    ASSERT_GE(got.size(), expected.size()) << session->screen_dump();
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(expected.size())),
        expected)
        << session->screen_dump();
}

// No full path can be made of the word: the line, then exit status 1.
struct NoPathCase {
    const char* name;
    std::string word;  // as typed
    std::string shown; // as the message shows it
};

void PrintTo(const NoPathCase& c, std::ostream* os) { *os << c.name; }

class NoFullPath : public ::testing::TestWithParam<NoPathCase> { };

TEST_P(NoFullPath, SaysSoAndEndsWithStatus1)
{
    const NoPathCase& c = GetParam();
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    RunOptions o;
    o.dir = dir.path();
    const PipedResult r = run_piped(o, c.word + "\n");
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.status.exited_with(1)) << "code " << r.status.code << ", signal " << r.status.signal;
    // Line breaks aside, as a long word may be broken at the screen's width.
    std::string out;
    for (char ch : r.out) {
        if (ch != '\r' && ch != '\n')
            out += ch;
    }
    const std::string line = "   Unable to obtain full path of " + c.shown;
    ASSERT_GE(out.size(), line.size()) << r.out;
    EXPECT_EQ(out.substr(out.size() - line.size()), line)
        << "ends with: " << out.substr(out.size() > 200 ? out.size() - 200 : 0);
    EXPECT_NE(r.out.back(), ' ') << "the line is ended";
    EXPECT_EQ(r.out.find(text::prompt(2)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Words, NoFullPath,
    ::testing::Values(
        // Longer than a path can be: the word as far as it was read.
        NoPathCase{"WordOverThePathLimit", std::string(4200, 'w'), std::string(4095, 'w')},
        // Short enough to read, too long behind the current directory.
        NoPathCase{"PathOverTheLimit", std::string(4090, 'p'), std::string(4090, 'p')},
        NoPathCase{"AboveTheRoot", "/../*.TXT", "/../*.TXT"}),
    [](const auto& info) { return std::string(info.param.name); });

// The current directory is removed while the program waits for a word.
TEST(NoFullPathOnTheTerminal, AfterTheCurrentDirectoryIsRemoved)
{
    TempDir dir;
    ASSERT_TRUE(dir.make_dir("gone"));
    PtyOptions o;
    o.dir = dir.path("gone");
    PtySession session(o);
    ASSERT_TRUE(session.wait_for_text(text::prompt(1))) << session.screen_dump();
    ASSERT_TRUE(session.wait_idle());
    const termios before = session.modes_before();
    std::error_code ec;
    ASSERT_TRUE(std::filesystem::remove(dir.path("gone"), ec)) << ec.message();
    ASSERT_TRUE(session.type("*\r"));
    ASSERT_TRUE(session.wait_exit()) << session.screen_dump();
    EXPECT_TRUE(session.exit_status().exited_with(1));
    const auto all = session.lines();
    EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
        (std::vector<std::string>{text::prompt(1) + " *", "   Unable to obtain full path of *"}))
        << session.screen_dump();
    EXPECT_TRUE(same_modes(before, session.modes()));
}

// The terminal gets fewer or more rows while the program runs: its model of
// the screen follows, so the blanks of a FID line land where its characters
// stand, whether the screen scrolled at the new bottom row or did not scroll
// at the old one. (A model left at 25 rows sends the blanks to a row the
// terminal clamps to its bottom, or to a row of the listing above.)
class Resize : public loop::Loop, public ::testing::WithParamInterface<int> { };

TEST_P(Resize, TheModelScrollsAtTheNewBottomRow)
{
    const int rows = GetParam();
    ASSERT_NO_FATAL_FAILURE(make_file("s/F1.BIN", 5 * 512));
    ASSERT_NO_FATAL_FAILURE(make_file("s/F2.BIN", 4 * 512));
    ASSERT_NO_FATAL_FAILURE(make_file("s/F3.BIN", 3 * 512));
    ASSERT_NO_FATAL_FAILURE(start(drives("40x512")));
    ASSERT_TRUE(session->resize(rows));
    ASSERT_NO_FATAL_FAILURE(enter("s/*.BIN"));
    ASSERT_NO_FATAL_FAILURE(key("n"));
    ASSERT_NO_FATAL_FAILURE(choose_drive("a"));
    const int menu_line = last_index();
    ASSERT_NO_FATAL_FAILURE(key("x"));
    ASSERT_EQ(session->lines().back(), loop::text::exclude_prompt) << session->screen_dump();
    // A full line: its last character wraps the cursor to the next row and
    // so scrolls the screen, the blanks of the others go to the row above.
    const std::string line = "2" + std::string(78, '.') + "3";
    ASSERT_TRUE(session->write_raw(line));
    ASSERT_TRUE(session->wait_for_text(line)) << session->screen_dump();
    ASSERT_TRUE(session->wait_idle());
    ASSERT_NO_FATAL_FAILURE(key("\r"));
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());

    const loop::Geometry drive{'A', 40, 512};
    const std::vector<loop::Row> kept{{"F1.BIN            2560       5     1", pattern_path("s/*.BIN")}};
    const std::string totals = "***TOTALS: Size   2560, AllocatedUnits     5, NotAllocated    35";
    EXPECT_EQ(lines_from(menu_line),
        loop::joined({loop::text::menu3 + " x", loop::text::exclude_prompt, "2" + std::string(78, ' ') + "3", ""},
            loop::proposal(1, drive, kept, totals), loop::menu(false)))
        << session->screen_dump();
}

INSTANTIATE_TEST_SUITE_P(Rows, Resize, ::testing::Values(16, 22, 40),
    [](const auto& info) { return std::to_string(info.param) + "Rows"; });

} // namespace
} // namespace e2e
