// The destination drive prompt: only 'a' and 'b' are taken, a full diskette
// asks again for the same number, an invalid drive ends the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/dialogue.h"

// A lock held by the test, as a copy in progress holds one.
#include <fcntl.h>
#include <unistd.h>

namespace e2e {
namespace {

using Lines = std::vector<std::string>;

class DrivePrompt : public Dialogue {
protected:
    // Selects the one file A.TXT and waits at the prompt for diskette 1.
    void reach_prompt(const PtyOptions& o)
    {
        ASSERT_TRUE(dir.write_file("A.TXT", 100));
        ASSERT_NO_FATAL_FAILURE(start(o));
        ASSERT_NO_FATAL_FAILURE(enter("A.TXT"));
        ASSERT_NO_FATAL_FAILURE(key("n"));
        const Lines expected{text::prompt(1) + " A.TXT", "", text::more + " n", text::report(1, 1), "",
            text::insert(1), text::press};
        ASSERT_EQ(dialogue(), expected) << session->screen_dump();
        ASSERT_EQ(session->cursor_col(), kPressEndCol);
        press_line = static_cast<int>(session->lines().size()) - 1;
    }
    void reach_prompt() { reach_prompt(options()); }

    std::string line(int index) const
    {
        auto all = session->lines();
        return index >= 0 && index < static_cast<int>(all.size()) ? all[static_cast<std::size_t>(index)]
                                                                  : std::string();
    }

    int press_line = -1; // lines() index of the prompt line
};

TEST_F(DrivePrompt, KeysOtherThanLowerCaseAOrBChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(reach_prompt());
    const Lines screen = session->lines();
    const int row = session->cursor_row(), col = session->cursor_col();
    const size_t written = session->output().size();
    const std::vector<std::pair<const char*, std::string>> keys = {
        {"A", "A"},
        {"B", "B"},
        {"c", "c"},
        {"Enter", "\r"},
        {"Escape", "\x1b"},
        {"Ctrl-C", "\x03"},
        {"Up", "\x1b[A"},
        {"F1", "\x1bOP"},
        {"1", "1"},
    };
    for (const auto& [name, k] : keys) {
        ASSERT_NO_FATAL_FAILURE(key(k));
        EXPECT_EQ(session->lines(), screen) << name;
        EXPECT_EQ(session->cursor_row(), row) << name;
        EXPECT_EQ(session->cursor_col(), col) << name;
        EXPECT_EQ(session->output().size(), written) << name << " wrote something";
    }
    EXPECT_FALSE(session->has_exited());
    ASSERT_NO_FATAL_FAILURE(key("b"));
    EXPECT_EQ(line(press_line), text::press + " b");
    EXPECT_TRUE(dir.exists("drive-B"));
    EXPECT_FALSE(dir.exists("drive-A"));
}

TEST_F(DrivePrompt, LowerCaseAIsEchoedAndChoosesDriveA)
{
    ASSERT_NO_FATAL_FAILURE(reach_prompt());
    ASSERT_NO_FATAL_FAILURE(key("a"));
    EXPECT_EQ(line(press_line), text::press + " a");
    EXPECT_TRUE(dir.exists("drive-A"));
    EXPECT_FALSE(dir.exists("drive-B"));
}

// A virtual diskette on A: with no free unit left.
struct FullCase {
    const char* name;
    const char* format;
    const char* file; // in the diskette's directory, or nullptr
    std::size_t file_bytes;
    const char* subdir; // in the diskette's directory, or nullptr
};

void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

class FullDiskette : public DrivePrompt, public ::testing::WithParamInterface<FullCase> { };

TEST_P(FullDiskette, GivesTheMessageAndThePromptsForTheSameNumber)
{
    const FullCase& c = GetParam();
    ASSERT_TRUE(dir.make_dir("full"));
    if (c.file) {
        ASSERT_TRUE(dir.write_file(std::string("full/") + c.file, c.file_bytes));
    }
    if (c.subdir) {
        ASSERT_TRUE(dir.make_dir(std::string("full/") + c.subdir));
    }
    PtyOptions o = options();
    o.env = {{"ZEB_DRIVE_A", "full"}, {"ZEB_FORMAT_A", c.format}};
    ASSERT_NO_FATAL_FAILURE(reach_prompt(o));

    ASSERT_NO_FATAL_FAILURE(key("a"));
    auto all = session->lines();
    const Lines expected{text::press + " a", text::no_space, text::insert(1), text::press};
    ASSERT_EQ(Lines(all.begin() + press_line, all.end()), expected) << session->screen_dump();
    EXPECT_EQ(session->cursor_col(), kPressEndCol);

    ASSERT_NO_FATAL_FAILURE(key("b"));
    EXPECT_EQ(line(press_line + 3), text::press + " b");
    EXPECT_TRUE(dir.exists("drive-B"));
}

INSTANTIATE_TEST_SUITE_P(Formats, FullDiskette,
    ::testing::Values(FullCase{"TwoUnitsTwoFullUnits", "2x512", "F.BIN", 1024, nullptr},
        FullCase{"PartUnitCountsWhole", "2x1024", "F.BIN", 1025, nullptr},
        FullCase{"SubdirectoryTakesAUnit", "1x512", nullptr, 0, "sub"},
        FullCase{"HiddenFileCounts", "1x512", ".hidden", 1, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A drive the counters cannot hold: its notice in the menu's style, the
// remedy on a line of its own, then the prompts again for the same number.
struct UnfitCase {
    const char* name;
    const char* format;
    const char* notice;
};

void PrintTo(const UnfitCase& c, std::ostream* os) { *os << c.name; }

class UnfitDrive : public DrivePrompt, public ::testing::WithParamInterface<UnfitCase> { };

TEST_P(UnfitDrive, GivesItsNoticeAndThePromptsAgain)
{
    const UnfitCase& c = GetParam();
    PtyOptions o = options();
    o.env = {{"ZEB_FORMAT_A", c.format}};
    ASSERT_NO_FATAL_FAILURE(reach_prompt(o));
    ASSERT_NO_FATAL_FAILURE(key("a"));
    const std::string remedy = "   set ZEB_FORMAT_A to a diskette format (e.g. ZEB_FORMAT_A=1.44M) to use it.";
    auto all = session->lines();
    const Lines expected{text::press + " a", c.notice, remedy, text::insert(1), text::press};
    ASSERT_EQ(Lines(all.begin() + press_line, all.end()), expected) << session->screen_dump();
    EXPECT_EQ(session->cursor_col(), kPressEndCol);
    ASSERT_NO_FATAL_FAILURE(key("b"));
    EXPECT_EQ(line(press_line + 4), text::press + " b");
}

INSTANTIATE_TEST_SUITE_P(Formats, UnfitDrive,
    ::testing::Values(UnfitCase{"TooManyUnits", "32768x512",
                          "   Drive A: ZEB_FORMAT_A=32768x512 has more free units than a diskette holds;"},
        UnfitCase{"UnitTooLarge", "9x32768",
            "   Drive A: ZEB_FORMAT_A=9x32768 has units no diskette has (1 to 32767 bytes);"}),
    [](const auto& info) { return std::string(info.param.name); });

// An invalid drive: exit status 1, nothing on the screen after the echoed
// letter, one line on standard error naming the setting.
struct InvalidCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    const char* key;
    const char* setting; // named on standard error
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }

class InvalidDrive : public DrivePrompt, public ::testing::WithParamInterface<InvalidCase> { };

TEST_P(InvalidDrive, EndsWithStatus1AndNothingAfterTheLetter)
{
    const InvalidCase& c = GetParam();
    ASSERT_TRUE(dir.write_file("plain", 3));
    PtyOptions o = options();
    o.env = c.env;
    o.separate_stderr = true;
    ASSERT_NO_FATAL_FAILURE(reach_prompt(o));
    ASSERT_NO_FATAL_FAILURE(key(c.key));
    ASSERT_TRUE(session->wait_exit()) << session->screen_dump();
    EXPECT_TRUE(session->exit_status().exited_with(1)) << session->exit_status().code;
    auto all = session->lines();
    EXPECT_EQ(static_cast<int>(all.size()), press_line + 1) << session->screen_dump();
    EXPECT_EQ(line(press_line), text::press + " " + c.key);
    const std::string& out = session->output();
    const std::string echoed = text::press + " " + c.key;
    const std::size_t at = out.rfind(echoed);
    ASSERT_NE(at, std::string::npos);
    const std::string after = out.substr(at + echoed.size());
    // At most the line break at exit (the terminal's output processing may
    // add a CR of its own).
    EXPECT_EQ(after.find_first_not_of("\r\n"), std::string::npos) << ::testing::PrintToString(after);
    EXPECT_LE(std::count(after.begin(), after.end(), '\n'), 1) << ::testing::PrintToString(after);

    // The same line before the first prompt, and again when the drive is
    // chosen.
    const std::string err = session->stderr_text();
    const std::size_t half = err.size() / 2;
    EXPECT_EQ(err.substr(0, half), err.substr(half)) << err;
    EXPECT_TRUE(is_one_error_line(err.substr(half))) << err;
    EXPECT_NE(err.substr(half).find(c.setting), std::string::npos) << err;
}

// A drive whose settings cannot work is named before the first prompt, and
// the run goes on: the other drive serves.
TEST_P(InvalidDrive, IsNamedBeforeTheFirstPromptAndTheOtherDriveServes)
{
    const InvalidCase& c = GetParam();
    ASSERT_TRUE(dir.write_file("plain", 3));
    PtyOptions o = options();
    o.env = c.env;
    o.separate_stderr = true;
    ASSERT_TRUE(dir.write_file("A.TXT", 100));
    ASSERT_NO_FATAL_FAILURE(start(o));
    EXPECT_TRUE(is_one_error_line(session->stderr_text())) << session->stderr_text();
    EXPECT_NE(session->stderr_text().find(c.setting), std::string::npos) << session->stderr_text();
    EXPECT_EQ(dialogue(), (Lines{text::prompt(1)})) << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(enter("A.TXT"));
    ASSERT_NO_FATAL_FAILURE(key("n"));
    ASSERT_NO_FATAL_FAILURE(key(std::string(c.key) == "a" ? "b" : "a"));
    EXPECT_TRUE(session->wait_for_text("***Proposed For Destination Diskette #1:")) << session->screen_dump();
}

INSTANTIATE_TEST_SUITE_P(Settings, InvalidDrive,
    ::testing::Values(InvalidCase{"MissingDirectory", {{"ZEB_DRIVE_B", "/no/such"}}, "b", "ZEB_DRIVE_B"},
        InvalidCase{"NotADirectory", {{"ZEB_DRIVE_A", "plain"}}, "a", "ZEB_DRIVE_A"},
        InvalidCase{"UnreadableFormat", {{"ZEB_FORMAT_B", "lots"}}, "b", "ZEB_FORMAT_B"},
        InvalidCase{"NumberedImageInAMissingFolder", {{"ZEB_DRIVE_A", "usb/DSKA####.IMG"}}, "a", "ZEB_DRIVE_A"},
        InvalidCase{"NumberedDirectoryInAMissingFolder", {{"ZEB_DRIVE_B", "out/disk##"}}, "b", "ZEB_DRIVE_B"}),
    [](const auto& info) { return std::string(info.param.name); });

// A killed run's leftover (unlocked: its lock went with the process) is
// removed when the drive is chosen, with one line, and the diskette offers
// all its units again; a copy still being made (locked) and a file of
// another name stay, and count.
TEST_F(DrivePrompt, StaleTemporaryCopyIsRemovedAndItsUnitsOfferedAgain)
{
    ASSERT_TRUE(dir.make_dir("a"));
    ASSERT_TRUE(dir.write_file("a/.zeb-4000000-17.tmp", 391168));
    ASSERT_TRUE(dir.write_file("a/.zeb-4000001-0.tmp", 1024));
    ASSERT_TRUE(dir.write_file("a/.zeb-4000000-17.tmp.keep", 512));
    const int live = open(dir.path("a/.zeb-4000001-0.tmp").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(live, F_OFD_SETLK, &whole), 0);

    PtyOptions o = options();
    o.env = {{"ZEB_DRIVE_A", "a"}, {"ZEB_FORMAT_A", "1.44M"}};
    ASSERT_NO_FATAL_FAILURE(reach_prompt(o));
    ASSERT_NO_FATAL_FAILURE(key("a"));
    ASSERT_TRUE(session->wait_for_text("AllocUnits,")) << session->screen_dump();
    EXPECT_EQ(line(press_line + 1), "   Removed 1 stale temporary copy (391168 bytes) from A:")
        << session->screen_dump();
    // 2847 units less 2 for the live copy and 1 for the other file.
    EXPECT_TRUE(session->wait_for_text("(in A:, 2844 AllocUnits, 512 bytes in each)")) << session->screen_dump();
    EXPECT_FALSE(dir.exists("a/.zeb-4000000-17.tmp"));
    EXPECT_TRUE(dir.exists("a/.zeb-4000001-0.tmp"));
    EXPECT_TRUE(dir.exists("a/.zeb-4000000-17.tmp.keep"));
    close(live);
}

// A run killed between making its copy's file and writing to it leaves an
// empty one: on FAT it holds a root entry, so it goes as well, with the line.
TEST_F(DrivePrompt, EmptyStaleTemporaryCopyIsRemovedToo)
{
    ASSERT_TRUE(dir.make_dir("a"));
    ASSERT_TRUE(dir.write_file("a/.zeb-4000000-3.tmp", ""));
    PtyOptions o = options();
    o.env = {{"ZEB_DRIVE_A", "a"}, {"ZEB_FORMAT_A", "1.44M"}};
    ASSERT_NO_FATAL_FAILURE(reach_prompt(o));
    ASSERT_NO_FATAL_FAILURE(key("a"));
    ASSERT_TRUE(session->wait_for_text("AllocUnits,")) << session->screen_dump();
    EXPECT_EQ(line(press_line + 1), "   Removed 1 stale temporary copy (0 bytes) from A:") << session->screen_dump();
    EXPECT_FALSE(dir.exists("a/.zeb-4000000-3.tmp"));
}

} // namespace
} // namespace e2e
