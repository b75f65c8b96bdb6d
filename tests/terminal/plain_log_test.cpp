/*
 * Feeds positioned characters and erasures to the plain log and checks the lines of text it makes
 * of them. The log holds the current row, which can still change, until output moves to another
 * row or a commit, restart or finish writes it out. Text once written cannot be taken back, so a
 * later change to it ends the line and repeats the row. All output goes through one sink into a
 * shared string, which has to be emptied together with the log before each test.
 */
#include "terminal/plain_log.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

namespace terminal {
namespace {

// At file level because `keep` is a plain function with no object to write into.
std::string written;

void keep(const char* bytes, std::size_t count) { written.append(bytes, count); }

class PlainLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        written.clear();
        log.reset(keep);
    }
    // Columns are given apart from the byte count: a wide character here is three bytes in two
    // columns.
    void put(unsigned long row, int col, const std::string& text, int columns = 1)
    {
        log.put(row, col, text.data(), text.size(), columns);
    }
    // Puts one byte in each column, so the text must be ASCII.
    void put_text(unsigned long row, int col, const std::string& text)
    {
        for (std::size_t i = 0; i < text.size(); ++i)
            put(row, col + static_cast<int>(i), text.substr(i, 1));
    }
    // What finish would write, then what it wrote: they must agree.
    std::string finished(unsigned long cursor_row)
    {
        char pending[PlainLog::kColumns * 4 + 16];
        const std::string before = written;
        // This has to come before finish, which writes the held text out.
        const std::size_t length = log.pending(cursor_row, pending, sizeof pending);
        log.finish(cursor_row);
        EXPECT_EQ(written.substr(before.size()), std::string(pending, length));
        return written;
    }

    static PlainLog log; // large: one for all tests
};

PlainLog PlainLogTest::log;

TEST_F(PlainLogTest, NothingHeldWritesNothing)
{
    EXPECT_EQ(finished(1), "");
}

TEST_F(PlainLogTest, ARowIsWrittenWhenTheOutputLeavesIt)
{
    put_text(1, 1, "ab");
    EXPECT_EQ(written, "");
    // Leaving row 1 for row 4 ends three lines, and starting at column 3 puts two blanks before
    // "cd".
    put_text(4, 3, "cd");
    EXPECT_EQ(written, "ab\n\n\n"); // rows 2 and 3 passed empty
    EXPECT_EQ(finished(4), "ab\n\n\n  cd\n");
}

TEST_F(PlainLogTest, ErasedCellsAtTheEndAreLeftOutBlanksWrittenStay)
{
    // The blank in column 4 was written and stays; column 5 was erased and leaves no trace.
    put_text(1, 1, "ok: ");
    put(1, 5, "x");
    log.erase(1, 5, 1);
    EXPECT_EQ(finished(1), "ok: \n");
}

TEST_F(PlainLogTest, ErasedCellsInsideARowShowAsBlanks)
{
    put_text(1, 1, "1x2");
    log.erase(1, 2, 1);
    EXPECT_EQ(finished(1), "1 2\n");
}

TEST_F(PlainLogTest, AnErasureOnAnotherRowChangesNothing)
{
    // Row 1 is passed empty, which gives the leading line feed; the erasures on rows 1 and 3 must
    // neither end row 2 nor add lines.
    put_text(2, 1, "ab");
    log.erase(1, 1, 2);
    log.erase(3, 1, 2);
    EXPECT_EQ(finished(2), "\nab\n");
}

TEST_F(PlainLogTest, AWideCharacterGoesWholeWhenHalfOfItIsWrittenOver)
{
    put(1, 1, "\xe6\x97\xa5", 2);
    put(1, 3, "\xe6\x97\xa5", 2);
    // The second character covers columns 3 and 4. Writing over column 4 removes it whole and
    // leaves column 3 blank.
    put(1, 4, "x"); // the right half of the second
    EXPECT_EQ(finished(1), "\xe6\x97\xa5 x\n");
}

TEST_F(PlainLogTest, ARowReturnedToStartsAfresh)
{
    put_text(2, 1, "ab");
    // Going back up cannot reach lines already written, so row 2 is ended and row 1 follows as a
    // new line.
    put_text(1, 1, "c");
    EXPECT_EQ(finished(1), "\nab\nc\n");
}

TEST_F(PlainLogTest, RestartWritesARowThatHoldsAnythingOnly)
{
    log.restart_at(1);
    EXPECT_EQ(written, "");
    put_text(1, 1, "old");
    // The held row is ended as a line of its own, so the "n" does not overlay it to give "nld".
    log.restart_at(1);
    put_text(1, 1, "n");
    EXPECT_EQ(finished(1), "old\nn\n");
}

TEST_F(PlainLogTest, CommitWritesWhatStandsSoFarAndKeepsTheRest)
{
    put_text(1, 1, "prompt: ");
    log.commit(1);
    EXPECT_EQ(written, "prompt: ");
    // Column 8 already holds a committed blank; taking this as a change would write the whole
    // prompt again.
    put(1, 8, " "); // the same again: no change
    put_text(1, 9, "y");
    EXPECT_EQ(finished(1), "prompt: y\n");
}

// What was written out cannot change there: the line ends, and the row comes
// again whole as a new line.
struct RewriteCase {
    // Also the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    void (*change)(PlainLog&);
    const char* log;
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class PlainLogRewrite : public PlainLogTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(PlainLogRewrite, ARowChangedAfterItsCommitIsWrittenAgain)
{
    put_text(1, 1, "(y/n) q");
    log.commit(1);
    EXPECT_EQ(written, "(y/n) q");
    GetParam().change(log);
    EXPECT_EQ(finished(1), GetParam().log);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PlainLogRewrite,
    ::testing::Values(
        RewriteCase{"Overwritten", [](PlainLog& l) { l.put(1, 7, "y", 1, 1); }, "(y/n) q\n(y/n) y\n"},
        RewriteCase{"Erased", [](PlainLog& l) { l.erase(1, 7, 1); }, "(y/n) q\n(y/n) \n"},
        RewriteCase{"ErasedThenRetyped",
                    [](PlainLog& l) {
                        // The commit puts out the repeated row "(y/n) " before the "y" comes.
                        // Column 7 is then free, so the "y" is appended and the row is not
                        // repeated a second time.
                        l.erase(1, 7, 1);
                        l.commit(1);
                        l.put(1, 7, "y", 1, 1);
                    },
                    "(y/n) q\n(y/n) y\n"},
        RewriteCase{"ABlankErasedChangesNothing", [](PlainLog& l) { l.erase(1, 8, 3); }, "(y/n) q\n"},
        RewriteCase{"AppendedBehind", [](PlainLog& l) { l.put(1, 8, "!", 1, 1); }, "(y/n) q!\n"},
        RewriteCase{"TheSameCharacterAgain", [](PlainLog& l) { l.put(1, 7, "q", 1, 1); }, "(y/n) q\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlainLogTest, AWideCharacterWrittenOutChangesWithItsRightHalf)
{
    put(1, 1, "\xe6\x97\xa5", 2);
    log.commit(1);
    // The wide character is already out, so its line ends; the new line has a blank for its lost
    // left half.
    put(1, 2, "x");
    EXPECT_EQ(finished(1), "\xe6\x97\xa5\n x\n");
}

TEST_F(PlainLogTest, CommitOnALaterRowWritesTheRowsBefore)
{
    put_text(1, 1, "a");
    // Rows 1 and 2 are ended; row 3 holds nothing, so finish adds no line feed for it.
    log.commit(3);
    EXPECT_EQ(written, "a\n\n");
    EXPECT_EQ(finished(3), "a\n\n");
}

TEST_F(PlainLogTest, FinishOnALaterRowEndsTheRowsBetween)
{
    put_text(1, 1, "text");
    EXPECT_EQ(finished(3), "text\n\n");
}

TEST_F(PlainLogTest, PendingStopsAtAWholeCellAndKeepsTheLineEnd)
{
    put_text(1, 1, "abcdef");
    // Room for three cells and the line feed: "def" is left out, and asking for the pending text
    // writes nothing.
    char pending[4];
    const std::size_t length = log.pending(1, pending, sizeof pending);
    EXPECT_EQ(std::string(pending, length), "abc\n");
    EXPECT_EQ(written, "");
}

TEST_F(PlainLogTest, ARowFarLongerThanAScreenIsOneLine)
{
    const std::string wide(5000, 'w');
    put_text(1, 1, wide);
    EXPECT_EQ(finished(1), wide + "\n");
}

} // namespace
} // namespace terminal
