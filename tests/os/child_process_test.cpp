/*
 * Runs real programs through run_child and run_child_with and checks their status, exit code and
 * captured output, along with process groups, time limits and the care given to a child. Simple
 * cases go through one helper that builds the argument and environment arrays. The signal tests
 * fork a copy of the test program that installs the signal handlers and runs a child; the parent
 * signals that copy, follows both through /proc and reaps both. For that the parent makes itself a
 * subreaper first, and it polls for a state before acting on it, since the processes run at their
 * own pace.
 */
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
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/signals.h"
#include "tests/support/temp_dir.h"

namespace {

using os::ChildResult;
using os::run_child;

// The result together with the captured text, copied out of the buffer that the helper gives up on
// return.
struct ChildRun {
    ChildResult result;
    std::string output;
};

// Adds the null that ends each array, so callers list plain strings. The output is taken up to its
// first zero byte: a child that prints zeros gives an empty string here, and its test has to look
// at `output_bytes` instead.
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
    // cat ends at once because its input is already at its end. With the test's own input
    // inherited, it could wait there until the 10 second limit.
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
    // printf repeats its format for each argument left over, so the bars show where one argument
    // ends. A shell would have split "a b", expanded $HOME and * and run the backquoted command.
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
    // The child would sleep 10 s and gets 100 ms, so exiting by itself in time is out of the
    // question.
    const ChildRun r = run_args({"sleep", "10"}, {"X=1"}, 64, 100);
    EXPECT_EQ(r.result.status, ChildResult::timed_out);
}

TEST(ChildProcess, OutputBeyondTheBufferIsReadAndDropped)
{
    // 100000 bytes are more than the 65536 a Linux pipe holds by default, so the child can finish
    // only if the surplus is read. Of the 100 bytes of buffer, 99 hold output and one is left for
    // the terminator.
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
    // The search runs from the right because the command name may itself hold a parenthesis. Two
    // characters further on, past ") ", stands the state.
    std::istringstream fields(r.output.substr(r.output.rfind(')') + 2));
    std::string state;
    long ppid = 0;
    long pgrp = 0;
    fields >> state >> ppid >> pgrp;
    // A group's number is the process id of its leader, so equal numbers mean that the child leads
    // its own group.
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
    // The state follows ") ". A process that is gone leaves `stat` empty, and an empty or short
    // line gives '?'.
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// The first child of `pid`, 0 when it has none.
pid_t child_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    // Starts at 0 because a stream that failed to open leaves the variable untouched.
    long child = 0;
    in >> child;
    return static_cast<pid_t>(child);
}

// Polls `holds` every 2 ms and returns true as soon as it does. The condition is tried before the
// clock is looked at, so it runs at least once, and once more after the last sleep even when the
// deadline has passed meanwhile.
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
    // As subreaper this process inherits the sleeper when the program dies, and so can wait for it
    // and read how it ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0) << "the child's child comes back here";
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        setpgid(0, 0); // a stop needs a group that is not orphaned
        os::install_signal_handlers({});
        run_args({"sleep", "30"}, {"X=1"}, 64, 60000);
        // _exit leaves the forked copy without running the test framework's exit work or going on
        // to the tests that follow.
        _exit(0);
    }
    pid_t sleeper = 0;
    EXPECT_TRUE(within_seconds(10, [&] { return (sleeper = child_of(program)) != 0; }));
    if (sleeper != 0) {
        // The child can be seen before it has moved into its own group, so the stop is not sent
        // until its group number equals its process id.
        EXPECT_TRUE(within_seconds(10, [&] { return getpgid(sleeper) == sleeper; }));
        // Sent to the one process, not to a group, as the sleeper has to be stopped by the program
        // and not by this signal.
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
    // The program must die of SIGQUIT itself rather than exit with a code, so that whoever waits
    // for it sees the true cause.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGQUIT) << status;
    if (sleeper != 0) {
        ASSERT_EQ(waitpid(sleeper, &status, 0), sleeper);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "ended by the program, not left running";
    }
    // The setting belongs to the whole process, so it is taken back before other tests run.
    prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
}

// Whether the child ignores SIGPIPE, as its /proc/self/status shows it.
bool ignores_broken_pipe(int spare_ms)
{
    const char* const argv[] = {"grep", "SigIgn", "/proc/self/status", nullptr};
    const char* const envp[] = {"X=1", nullptr};
    char output[256];
    const ChildResult r = os::run_child_with(argv, envp, output, sizeof output, 10000, {spare_ms, nullptr, nullptr});
    EXPECT_EQ(r.status, ChildResult::exited);
    const std::string line(output, r.output_bytes);
    // The line reads "SigIgn:", a tab and a hexadecimal mask, so parsing starts after the tab.
    const unsigned long long mask = std::stoull(line.substr(line.find('\t') + 1), nullptr, 16);
    // Signal n is bit n - 1 of the mask: SIGPIPE is 13 on Linux, bit 12, so a mask of 0x1000 gives
    // true.
    return (mask >> (SIGPIPE - 1) & 1) != 0;
}

// A child that outlives the program must not die of the words it writes
// into the program's closed pipe; any other child takes every signal as
// by default.
TEST(ChildProcess, OnlyASparedChildIgnoresABrokenPipe)
{
    EXPECT_TRUE(ignores_broken_pipe(5000));
    EXPECT_FALSE(ignores_broken_pipe(0));
}

TEST(ChildProcess, TheWatchIsCalledWhileTheChildRuns)
{
    const char* const argv[] = {"sleep", "1", nullptr};
    const char* const envp[] = {"X=1", nullptr};
    char output[64];
    int calls = 0;
    // A lambda without captures turns into the plain function pointer that the care holds, so the
    // counter has to reach it through the context pointer.
    const os::ChildCare care{0, [](void* context) { ++*static_cast<int*>(context); }, &calls};
    const ChildResult r = os::run_child_with(argv, envp, output, sizeof output, 10000, care);
    EXPECT_EQ(r.status, ChildResult::exited);
    EXPECT_GE(calls, 2);
}

// Asked to end while a child writes a diskette in place, the program lets
// it finish, says so on standard error, and only then ends.
TEST(ChildProcess, TheProgramLetsASparedChildFinishBeforeItEnds)
{
    testing_support::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string started = dir.path("started");
    const std::string done = dir.path("done");
    // The first file tells the parent that the writing has begun; the second appears half a second
    // later and proves that the child was left to finish.
    const std::string script = "touch " + started + "; sleep 0.5; echo written > " + done;
    const int err = open(dir.path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(err, 0);
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0) << "the child's child comes back here";
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // Puts the file in the place of standard error. The copy made by dup2 stays open across
        // exec, while `err` itself closes there.
        dup2(err, 2);
        os::install_signal_handlers({});
        const char* const argv[] = {"sh", "-c", script.c_str(), nullptr};
        const char* const envp[] = {"PATH=/usr/bin:/bin", nullptr};
        char output[64];
        // 20000 ms of sparing leave ample room for the half second the script needs.
        os::run_child_with(argv, envp, output, sizeof output, 60000, {20000, nullptr, nullptr});
        _exit(0);
    }
    close(err);
    pid_t writer = 0;
    EXPECT_TRUE(within_seconds(10, [&] { return access(started.c_str(), F_OK) == 0; }));
    writer = child_of(program);
    kill(program, SIGQUIT);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGQUIT) << status;
    // Read right after the program was reaped, so a program that ended early would find the file
    // missing or empty here.
    EXPECT_EQ(testing_support::read_file(done), "written\n") << "the program ended before its child had written";
    EXPECT_EQ(testing_support::read_file(dir.path("stderr")), "zeb: letting mtools finish its write on the diskette\n");
    if (writer != 0) {
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        // A normal exit with 0 shows that no signal cut the child short, in contrast to the
        // unspared sleeper, which is killed.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
}

} // namespace
