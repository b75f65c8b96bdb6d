// The source selection dialogue: words read from the program's own line
// editor, the continuation question and its key rule, the ten-specification
// limit and the 1000-file limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/dialogue.h"

namespace e2e {
namespace {

using Lines = std::vector<std::string>;

class Selection : public Dialogue { };

// Because an empty line brings no second prompt, the word typed next stands on a row of its own:
// the expected lines go from the bare prompt straight to A.TXT.
TEST_F(Selection, EmptyLineIsSkippedWithoutANewPrompt)
{
    ASSERT_TRUE(dir.write_file("A.TXT", 10));
    // A fatal assertion inside a helper only leaves that helper; the macro around the call ends
    // the test too, so no later step runs on a dialogue that failed to get there.
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(enter(""));
    EXPECT_EQ(dialogue(), (Lines{text::prompt(1)}));
    // Enter moved the cursor to the start of the next row, though nothing was printed there.
    EXPECT_EQ(session->cursor_row(), 22);
    EXPECT_EQ(session->cursor_col(), 1);
    ASSERT_NO_FATAL_FAILURE(enter("A.TXT"));
    EXPECT_EQ(dialogue(), (Lines{text::prompt(1), "A.TXT", "", text::more}));
}

TEST_F(Selection, SecondWordOfALineServesTheNextPrompt)
{
    ASSERT_TRUE(dir.write_file("A.TXT", 10));
    ASSERT_TRUE(dir.write_file("B.TXT", 20));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(enter("A.TXT B.TXT"));
    EXPECT_EQ(dialogue(), (Lines{text::prompt(1) + " A.TXT B.TXT", "", text::more}));
    // The typed Enter breaks the row, and the question's own leading line break then leaves a
    // blank row. The waiting word comes with no Enter, so the second question follows its prompt
    // with no blank row between.
    ASSERT_NO_FATAL_FAILURE(key("y"));
    // B.TXT is taken without a key: the question for it is already asked.
    EXPECT_EQ(dialogue(),
        (Lines{text::prompt(1) + " A.TXT B.TXT", "", text::more + " y", text::prompt(2), text::more}));
    ASSERT_NO_FATAL_FAILURE(key("n"));
    EXPECT_EQ(dialogue(),
        (Lines{text::prompt(1) + " A.TXT B.TXT", "", text::more + " y", text::prompt(2), text::more + " n",
            text::report(2, 2), "", text::insert(1), text::press}));
    EXPECT_EQ(session->cursor_col(), kPressEndCol);
}

TEST_F(Selection, NoMatchThenNoEndsWithStatus0)
{
    ASSERT_TRUE(dir.write_file("A.TXT", 10));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(enter("*.XYZ"));
    EXPECT_EQ(dialogue(), (Lines{text::prompt(1) + " *.XYZ", "", text::no_match, text::more}));
    ASSERT_NO_FATAL_FAILURE(key("n"));
    ASSERT_TRUE(session->wait_exit()) << session->screen_dump();
    EXPECT_TRUE(session->exit_status().exited_with(0));
    EXPECT_EQ(dialogue(),
        (Lines{text::prompt(1) + " *.XYZ", "", text::no_match, text::more + " n", text::none_selected}));
    // The raw bytes are searched as well, since the screen rows alone do not show which line break
    // came before the message.
    EXPECT_NE(session->output().find("\r\n     No files selected!"), std::string::npos);
    EXPECT_FALSE(dir.exists("drive-A"));
    EXPECT_FALSE(dir.exists("drive-B"));
}

// Only a specification that matches uses up a number. The final report of 1 file in 1 source shows
// that the failed pattern was not counted.
TEST_F(Selection, NoMatchThenYesAsksTheSameNumberAgain)
{
    ASSERT_TRUE(dir.write_file("A.TXT", 10));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(enter("*.XYZ"));
    ASSERT_NO_FATAL_FAILURE(key("y"));
    EXPECT_EQ(dialogue(),
        (Lines{text::prompt(1) + " *.XYZ", "", text::no_match, text::more + " y", text::prompt(1)}));
    ASSERT_NO_FATAL_FAILURE(enter("A.TXT"));
    ASSERT_NO_FATAL_FAILURE(key("n"));
    EXPECT_TRUE(session->wait_for_text(text::report(1, 1))) << session->screen_dump();
}

// Any key but y, Y, n and N counts as yes and leaves 'y' behind the question.
class ContinuationKey : public Dialogue, public ::testing::WithParamInterface<const char*> { };

TEST_P(ContinuationKey, OtherKeyLeavesYOnTheScreen)
{
    ASSERT_TRUE(dir.write_file("A.TXT", 10));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(enter("A.TXT"));
    ASSERT_NO_FATAL_FAILURE(key(GetParam()));
    EXPECT_EQ(dialogue(), (Lines{text::prompt(1) + " A.TXT", "", text::more + " y", text::prompt(2)}));
    // The first prompt stands on row 21, then come the blank row and the question on 23, so prompt
    // 2 is on row 24.
    EXPECT_EQ(session->cursor_row(), 24);
    EXPECT_EQ(session->cursor_col(), kPromptEndCol);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ContinuationKey, ::testing::Values("x", "7", " ", "\r", "\x1b"), [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in a test name, so blank, Enter
        // and Escape are spelled out, while x becomes Key_x.
        const std::string k = info.param;
        if (k == " ")
            return std::string("Space");
        if (k == "\r")
            return std::string("Enter");
        if (k == "\x1b")
            return std::string("Escape");
        return "Key_" + k;
    });

// After the tenth matching specification the question is still asked, and
// either answer ends the dialogue.
class TenSources : public Dialogue, public ::testing::WithParamInterface<const char*> { };

TEST_P(TenSources, TenthSpecificationEndsTheDialogue)
{
    // The files are named 0 to 9 and hold as many bytes as their name says, so the first is empty
    // and must still count towards the report of 10 files.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(dir.write_file(std::to_string(i), static_cast<std::size_t>(i)));
    ASSERT_NO_FATAL_FAILURE(start());
    // Nine rounds answer y themselves; the tenth answer is left to the parameter.
    for (int i = 0; i < 9; ++i) {
        ASSERT_NO_FATAL_FAILURE(enter(std::to_string(i)));
        ASSERT_NO_FATAL_FAILURE(key("y"));
    }
    ASSERT_NO_FATAL_FAILURE(enter("9"));
    Lines seen = dialogue();
    ASSERT_GE(seen.size(), 3u);
    // The last three rows are the prompt with its word, a blank row and the question, hence the
    // index of size minus 3.
    EXPECT_EQ(seen[seen.size() - 3], text::prompt(10) + " 9");
    EXPECT_EQ(seen.back(), text::more);
    ASSERT_NO_FATAL_FAILURE(key(GetParam()));
    EXPECT_TRUE(session->wait_for_text(text::press)) << session->screen_dump();
    seen = dialogue();
    const Lines tail{text::more + " " + GetParam(), text::report(10, 10), "", text::insert(1), text::press};
    ASSERT_GE(seen.size(), tail.size());
    EXPECT_EQ(Lines(seen.end() - static_cast<std::ptrdiff_t>(tail.size()), seen.end()), tail);
    // rfind from position 0 can match only at the start of the line, so this rejects an eleventh
    // prompt but not the same text further along.
    for (const auto& line : seen)
        EXPECT_NE(line.rfind("11 ->", 0), 0u) << line;
}

INSTANTIATE_TEST_SUITE_P(Answers, TenSources, ::testing::Values("y", "n"));

// A specification whose matches would pass 1000 files is refused whole; the
// files collected before stay, and the same number is asked again.
TEST_F(Selection, SpecificationPassing1000FilesIsRefusedWhole)
{
    char name[16];
    // The counts sit on both sides of the limit: 600 + 401 = 1001 is one too many, 600 + 400 =
    // 1000 just fits. The first letter keeps each pattern to its own group.
    for (int i = 0; i < 600; ++i) {
        std::snprintf(name, sizeof name, "a%03d", i);
        ASSERT_TRUE(dir.write_file(name, ""));
    }
    for (int i = 0; i < 401; ++i) {
        std::snprintf(name, sizeof name, "b%03d", i);
        ASSERT_TRUE(dir.write_file(name, ""));
    }
    for (int i = 0; i < 400; ++i) {
        std::snprintf(name, sizeof name, "c%03d", i);
        ASSERT_TRUE(dir.write_file(name, ""));
    }
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(enter("a*"));
    ASSERT_NO_FATAL_FAILURE(key("y"));
    ASSERT_NO_FATAL_FAILURE(enter("b*"));
    Lines seen = dialogue();
    // Three rows belong to a*, four to b*: its prompt, a blank row, the refusal and the question.
    ASSERT_EQ(seen.size(), 7u) << session->screen_dump();
    EXPECT_EQ(seen[3], text::prompt(2) + " b*");
    EXPECT_EQ(seen[4], "");
    // The wording is left open; only the indent and the difference from the no-match message are
    // checked.
    const std::string refusal = seen[5];
    EXPECT_EQ(refusal.substr(0, 5), "     ");
    EXPECT_EQ(refusal.find_first_not_of(' '), 5u) << "indented by five blanks: " << refusal;
    EXPECT_NE(refusal, text::no_match);
    EXPECT_EQ(seen[6], text::more);

    ASSERT_NO_FATAL_FAILURE(key("y"));
    EXPECT_EQ(dialogue().back(), text::prompt(2));
    ASSERT_NO_FATAL_FAILURE(enter("c*"));
    ASSERT_NO_FATAL_FAILURE(key("n"));
    // Had any file of b* been kept, the 400 of c* would have passed the limit, so a total of
    // exactly 1000 from 2 sources proves the refusal was whole.
    EXPECT_TRUE(session->wait_for_text(text::report(1000, 2))) << session->screen_dump();
}

} // namespace
} // namespace e2e
