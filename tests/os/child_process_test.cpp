#include "os/child_process.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

} // namespace
