// The progress of a slow check, its reads slowed from outside to a
// diskette's pace: on standard error when that is a terminal, which
// diskette and how many files of how many, erased again so that the screen
// afterwards holds only the check's lines; nothing of it on a pipe.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/loop_support.h"

namespace e2e {
namespace loop {
namespace {

constexpr int kFiles = 8;

class CheckProgress : public Loop {
protected:
    // A run that writes kFiles files onto diskette 1 of drive A:.
    void write_diskette()
    {
        for (int f = 0; f < kFiles; ++f)
            ASSERT_NO_FATAL_FAILURE(make_file("s/F" + std::to_string(f) + ".BIN", 300));
        RunOptions o = drives("40x512");
        const PipedResult run = run_piped(o, "s/*\nnaw");
        ASSERT_TRUE(run.finished);
        ASSERT_TRUE(run.status.exited_with(0)) << run.out << run.err;
    }
    template <typename Options>
    Options slowed() const
    {
        Options o;
        o.dir = dir.path();
        o.args = {"--check", "zeb-catalog.tsv"};
        o.env = {{"LD_PRELOAD", ZEB_SLOW_WRITES}, {"SLOW_READS_MS", "70"},
            {"ASAN_OPTIONS", "verify_asan_link_order=0"}}; // the preload comes first
        return o;
    }
};

const std::string kSummary = "zeb: check: 8 files: 8 intact, 0 missing, 0 unreadable, 0 differing, 0 not reachable";

TEST_F(CheckProgress, ASlowCheckShowsItsProgressAndLeavesNoTrace)
{
    ASSERT_NO_FATAL_FAILURE(write_diskette());
    PtySession checking(slowed<PtyOptions>());
    ASSERT_TRUE(checking.started());
    ASSERT_TRUE(checking.wait_for_text("zeb: check: diskette 1: ")) << checking.screen_dump();
    const std::string row = checking.row_trimmed(checking.cursor_row());
    EXPECT_EQ(row.rfind("zeb: check: diskette 1: ", 0), 0u) << row;
    EXPECT_EQ(row.substr(row.size() - 11), " of 8 files") << row;
    ASSERT_TRUE(checking.wait_exit()) << checking.screen_dump();
    EXPECT_TRUE(checking.exit_status().exited_with(0));
    std::string shown; // the summary is longer than a row
    for (const std::string& line : checking.lines())
        shown += line;
    EXPECT_EQ(shown, kSummary) << checking.screen_dump();
}

TEST_F(CheckProgress, NothingIsShownOnAPipe)
{
    ASSERT_NO_FATAL_FAILURE(write_diskette());
    const PipedResult r = run_piped(slowed<RunOptions>(), "");
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.status.exited_with(0)) << r.out << r.err;
    EXPECT_EQ(r.out, kSummary + "\n");
    EXPECT_EQ(r.err, "");
}

} // namespace
} // namespace loop
} // namespace e2e
