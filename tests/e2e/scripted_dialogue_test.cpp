// The dialogue as a script drives it: a program reading the plain log
// through a pipe sees each question before it must answer, and the words
// it typed; a folder with a blank in its name is selected by a backslash or
// quotes; a numbered drive makes no medium for a diskette that receives
// nothing, however many diskettes the keys go through.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/dialogue.h"
#include "tests/support/mtools_run.h"

namespace e2e {
namespace {

using Lines = std::vector<std::string>;

Lines split_lines(const std::string& text)
{
    Lines lines;
    std::size_t from = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    return lines;
}

bool has_line(const Lines& lines, const std::string& line)
{
    for (const std::string& l : lines) {
        if (l == line)
            return true;
    }
    return false;
}

const std::string kPrompt1 = "1 -> Specify files to consider: ";
const std::string kMore = "     More files to consider? (y/n) ";
const std::string kPress = "and press 'a' or 'b', respectively: ";
const std::string kMenu = "press 'w', 'm', 'v', 'x', 'r', 'n', 'c', or 'e', respectively: ";

// Each answer goes only once its question stands in the log.
TEST(ScriptedDialogue, APipeReadsEachQuestionBeforeItsAnswer)
{
    TempDir dir;
    ASSERT_TRUE(dir.write_file("A.TXT", 300));
    ASSERT_TRUE(dir.write_file("B.TXT", 100));
    RunOptions o;
    o.dir = dir.path();
    const ConversationResult r = run_conversation(o,
        {{kPrompt1, "*.TXT\n"}, {kMore, "n"}, {kPress, "a"}, {kMenu, "w"}}, std::chrono::milliseconds(3000));
    EXPECT_EQ(r.answered, 4u) << r.out;
    EXPECT_TRUE(r.status.exited_with(0)) << r.out << r.err;
    const Lines log = split_lines(r.out);
    EXPECT_TRUE(has_line(log, kPrompt1 + "*.TXT")) << "the word typed stands behind its prompt:\n" << r.out;
    EXPECT_TRUE(has_line(log, kMore + "n")) << r.out;
    EXPECT_TRUE(dir.exists("drive-A/A.TXT"));
}

struct BlankCase {
    const char* name;
    const char* typed;
};

void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.name; }

class FolderWithABlank : public ::testing::TestWithParam<BlankCase> { };

TEST_P(FolderWithABlank, IsSelected)
{
    TempDir dir;
    ASSERT_TRUE(dir.make_dir("my files"));
    ASSERT_TRUE(dir.write_file("my files/A.TXT", 300));
    RunOptions o;
    o.dir = dir.path();
    const PipedResult r = run_piped(o, std::string(GetParam().typed) + "\nnac");
    EXPECT_TRUE(r.status.exited_with(0)) << r.out << r.err;
    const Lines log = split_lines(r.out);
    EXPECT_TRUE(has_line(log, kPrompt1 + GetParam().typed)) << r.out;
    EXPECT_TRUE(has_line(log, "     1 files in 1 sources")) << r.out;
    EXPECT_NE(r.out.find("=" + dir.path("my files/*")), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Words, FolderWithABlank,
    ::testing::Values(BlankCase{"Backslash", "my\\ files/*"}, BlankCase{"Quotes", "\"my files/*\""},
        BlankCase{"QuotedBlankOnly", "my\" \"files/*"}),
    [](const auto& info) { return std::string(info.param.name); });

// `a` and `w` for more diskettes than there are files to write: the keys go
// through diskettes that receive nothing (the remaining file is too big),
// and only the diskette written to has a medium, also when the run ends at
// a menu after a Write.
struct IdleCase {
    const char* name;
    const char* drive;
    std::string keys; // after the selection
    int status;
};

void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.name; }

class DiskettesThatReceiveNothing : public ::testing::TestWithParam<IdleCase> { };

TEST_P(DiskettesThatReceiveNothing, GetNoMedium)
{
    const IdleCase& c = GetParam();
    TempDir dir;
    ASSERT_TRUE(dir.make_dir("s"));
    ASSERT_TRUE(dir.make_dir("usb"));
    ASSERT_TRUE(dir.write_file("s/SMALL.BIN", 3000));
    ASSERT_TRUE(dir.write_file("s/HUGE.BIN", 400 * 1024));
    RunOptions o;
    o.dir = dir.path();
    o.env = {{"ZEB_DRIVE_A", c.drive}, {"ZEB_FORMAT_A", "160K"}, {"ZEB_FIRST_NUMBER", "0"}};
    const PipedResult r = run_piped(o, dir.path("s") + "/*\nn" + c.keys, std::chrono::milliseconds(10000));
    EXPECT_TRUE(r.status.exited_with(c.status)) << r.out << r.err;
    const std::vector<std::string> media = testing_support::names_in(dir.path("usb"));
    ASSERT_EQ(media.size(), 1u) << r.out;
    EXPECT_EQ(dir.path("usb/" + media[0]), dir.path(c.drive).replace(dir.path(c.drive).find("##"), 2, "00"));
}

std::string repeated(const std::string& keys, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += keys;
    return all;
}

INSTANTIATE_TEST_SUITE_P(Drives, DiskettesThatReceiveNothing,
    ::testing::Values(IdleCase{"ImagesWrittenOnAndOn", "usb/DSKA##.IMG", repeated("aw", 12), 1},
        IdleCase{"DirectoriesWrittenOnAndOn", "usb/disk##", repeated("aw", 12), 1},
        IdleCase{"ImagesEndedAfterAWrite", "usb/DSKA##.IMG", "awae", 0},
        IdleCase{"DirectoriesAcceptedOnAndOn", "usb/disk##", "aw" + repeated("ac", 5) + "ae", 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
