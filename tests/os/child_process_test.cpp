#include "os/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/signals.h"

namespace {

using os::ChildResult;
using os::run_child;

struct ChildRun {
    ChildResult result;
    std::string output;
};

ChildRun run_args(std::initializer_list<const char*> args, std::initializer_list<const char*> env = {"X=1"},
        std::size_t output_size = 4096, int timeout_ms = 10000)
{
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    std::vector<const char*> envp(env);
    envp.push_back(nullptr);
    std::string buffer(output_size, '\0');
    const ChildResult result = run_child(argv.data(), envp.data(), buffer.data(), output_size, timeout_ms);
    return {result, std::string(buffer.c_str())};
}

TEST(ChildProcess, TheChildGetsOnlyTheEnvironmentGiven)
{
    const ChildRun r = run_args({"env"}, {"LC_ALL=C.UTF-8", "MTOOLSRC=/dev/null"});
    EXPECT_EQ(r.result.status, ChildResult::exited);
    EXPECT_EQ(r.result.exit_code, 0);
    EXPECT_EQ(r.output, "LC_ALL=C.UTF-8\nMTOOLSRC=/dev/null\n");
}

TEST(ChildProcess, StandardInputIsEmptyAndBothOutputsAreKept)
{
    const ChildRun cat = run_args({"cat"});
    EXPECT_EQ(cat.result.status, ChildResult::exited);
    EXPECT_EQ(cat.result.exit_code, 0);
    EXPECT_EQ(cat.output, "");

    const ChildRun ls = run_args({"/bin/ls", "/no/such/file"});
    EXPECT_EQ(ls.result.status, ChildResult::exited);
    EXPECT_NE(ls.result.exit_code, 0);
    EXPECT_NE(ls.output.find("/no/such/file"), std::string::npos) << "standard error is kept too";
}

TEST(ChildProcess, ArgumentsGoAsTheyAreWithoutAShell)
{
    const ChildRun r = run_args({"printf", "%s|", "a b", "$HOME", "*", "`x`;y"});
    EXPECT_EQ(r.output, "a b|$HOME|*|`x`;y|");
}

TEST(ChildProcess, MissingProgramDoesNotStart)
{
    const ChildRun r = run_args({"no-such-program-here"});
    EXPECT_EQ(r.result.status, ChildResult::not_started);
    EXPECT_EQ(r.result.error, ENOENT);
}

TEST(ChildProcess, SlowChildIsKilledAtItsTimeLimit)
{
    const ChildRun r = run_args({"sleep", "10"}, {"X=1"}, 64, 100);
    EXPECT_EQ(r.result.status, ChildResult::timed_out);
}

TEST(ChildProcess, OutputBeyondTheBufferIsReadAndDropped)
{
    const ChildRun r = run_args({"head", "-c", "100000", "/dev/zero"}, {"X=1"}, 100);
    EXPECT_EQ(r.result.status, ChildResult::exited);
    EXPECT_EQ(r.result.exit_code, 0) << "the child never blocks on a full pipe";
    EXPECT_EQ(r.result.output_bytes, 99u);
    EXPECT_TRUE(r.result.is_truncated);
}

// /proc/self/stat of the child itself: "PID (COMM) STATE PPID PGRP ...".
TEST(ChildProcess, TheChildRunsInAProcessGroupOfItsOwn)
{
    const ChildRun r = run_args({"cat", "/proc/self/stat"});
    ASSERT_EQ(r.result.status, ChildResult::exited);
    std::istringstream fields(r.output.substr(r.output.rfind(')') + 2));
    std::string state;
    long ppid = 0;
    long pgrp = 0;
    fields >> state >> ppid >> pgrp;
    EXPECT_EQ(std::to_string(pgrp), r.output.substr(0, r.output.find(' ')));
    EXPECT_EQ(ppid, static_cast<long>(getpid()));
    EXPECT_NE(pgrp, static_cast<long>(getpgrp()));
}

// The state letter of process `pid` (R, S, T, Z ...), '?' when it is gone.
char state_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// The first child of `pid`, 0 when it has none.
pid_t child_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    long child = 0;
    in >> child;
    return static_cast<pid_t>(child);
}

template <typename Holds>
bool within_seconds(int seconds, Holds holds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The terminal's Ctrl-Z and Ctrl-\ reach only the program, the child being
// in a group of its own: the program stops and continues its child with
// itself, and ends it before it ends.
TEST(ChildProcess, TheProgramStopsContinuesAndEndsItsChild)
{
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0) << "the child's child comes back here";
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        setpgid(0, 0); // a stop needs a group that is not orphaned
        os::install_signal_handlers({});
        run_args({"sleep", "30"}, {"X=1"}, 64, 60000);
        _exit(0);
    }
    pid_t sleeper = 0;
    EXPECT_TRUE(within_seconds(10, [&] { return (sleeper = child_of(program)) != 0; }));
    if (sleeper != 0) {
        EXPECT_TRUE(within_seconds(10, [&] { return getpgid(sleeper) == sleeper; }));
        kill(program, SIGTSTP);
        EXPECT_TRUE(within_seconds(10, [&] { return state_of(program) == 'T' && state_of(sleeper) == 'T'; }))
            << state_of(program) << state_of(sleeper);
        kill(program, SIGCONT);
        EXPECT_TRUE(within_seconds(10, [&] { return state_of(program) != 'T' && state_of(sleeper) != 'T'; }))
            << state_of(program) << state_of(sleeper);
    }
    kill(program, SIGQUIT);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGQUIT) << status;
    if (sleeper != 0) {
        ASSERT_EQ(waitpid(sleeper, &status, 0), sleeper);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "ended by the program, not left running";
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
}

} // namespace
