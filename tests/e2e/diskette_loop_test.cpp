// The diskette loop at the command menu: the listings, the note of the last
// diskette, the keys that do nothing, the proposals of Next and View, the
// accept of the empty proposal and the end by command.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/loop_support.h"

namespace e2e {
namespace loop {
namespace {

class DisketteLoop : public Loop {
protected:
    // Three files of 4, 2 and 0 units that all fit the 40 free units.
    void reach_small_set()
    {
        ASSERT_NO_FATAL_FAILURE(make_file("s/A.BIN", 2000));
        ASSERT_NO_FATAL_FAILURE(make_file("s/B.BIN", 700));
        ASSERT_NO_FATAL_FAILURE(make_file("s/C.BIN", 0));
        ASSERT_NO_FATAL_FAILURE(reach_menu(drives("40x512"), {"s/*.BIN"}));
    }
    std::vector<Row> small_rows() const
    {
        const std::string p = pattern_path("s/*.BIN");
        return {{"A.BIN             2000       4     1", p}, {"B.BIN              700       2     1", p},
            {"C.BIN                0       0     1", p}};
    }
    static inline const std::string small_totals =
        "***TOTALS: Size   2700, AllocatedUnits     6, NotAllocated    34";

    // Units 7, 5, 5 and 3 on 10 free units: the first proposal is A and D.
    void reach_walk_set()
    {
        ASSERT_NO_FATAL_FAILURE(make_file("s/A.BIN", 7 * 512));
        ASSERT_NO_FATAL_FAILURE(make_file("s/B.BIN", 5 * 512 - 100));
        ASSERT_NO_FATAL_FAILURE(make_file("s/C.BIN", 5 * 512 - 100));
        ASSERT_NO_FATAL_FAILURE(make_file("s/D.BIN", 3 * 512));
        ASSERT_NO_FATAL_FAILURE(reach_menu(drives("10x512"), {"s/*.BIN"}));
    }
    Row walk_row(char name) const
    {
        const std::string p = pattern_path("s/*.BIN");
        switch (name) {
        case 'A':
            return {"A.BIN             3584       7     1", p};
        case 'B':
            return {"B.BIN             2460       5     1", p};
        case 'C':
            return {"C.BIN             2460       5     1", p};
        default:
            return {"D.BIN             1536       3     1", p};
        }
    }
    std::vector<Row> walk_rows(const std::string& names) const
    {
        std::vector<Row> rows;
        for (char c : names)
            rows.push_back(walk_row(c));
        return rows;
    }
    // The proposal of the files named, with its totals line.
    Lines walk_proposal(const std::string& names, const std::string& totals) const
    {
        return proposal(1, walk_geometry, walk_rows(names), totals);
    }
    static constexpr Geometry walk_geometry{'A', 10, 512};

    bool drive_is_empty(const std::string& name) const
    {
        std::error_code ec;
        return std::filesystem::is_empty(dir.path(name), ec) && !ec;
    }
};

TEST_F(DisketteLoop, AllFilesFitShowTheNoteAndContinueEndsTheRun)
{
    ASSERT_NO_FATAL_FAILURE(reach_small_set());
    const Lines expected =
        joined({e2e::text::press + " a"}, proposal(1, {'A', 40, 512}, small_rows(), small_totals), menu(true));
    EXPECT_EQ(tail_from(e2e::text::press), expected) << session->screen_dump();

    ASSERT_NO_FATAL_FAILURE(key("c"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_EQ(tail_from(text::menu3), (Lines{text::menu3 + " c", text::all_allocated}));
    EXPECT_TRUE(drive_is_empty("a")) << "Continue writes nothing";
    for (const auto& [name, bytes] : contents)
        EXPECT_TRUE(holds_bytes(dir.path(name), bytes));
}

// Both cases of Continue and End, and the count that End reports: every file
// of the proposal and every excluded one counts as not allocated.
struct EndCase {
    const char* name;
    std::vector<std::string> keys; // from the first menu, before the end key
    std::string end_key;
    int not_allocated;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndByCommand : public DisketteLoop, public ::testing::WithParamInterface<EndCase> { };

TEST_P(EndByCommand, ReportsTheFilesNotAllocated)
{
    const EndCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(reach_walk_set());
    for (const auto& k : c.keys) {
        if (k == "a") {
            ASSERT_NO_FATAL_FAILURE(choose_drive(k));
        } else {
            ASSERT_NO_FATAL_FAILURE(keys(k));
        }
    }
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    ASSERT_NO_FATAL_FAILURE(key(c.end_key));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_EQ(tail_from(text::menu3), (Lines{text::menu3 + " " + c.end_key, text::not_allocated(c.not_allocated)}))
        << session->screen_dump();
    EXPECT_TRUE(drive_is_empty("a"));
}

INSTANTIATE_TEST_SUITE_P(Counts, EndByCommand,
    ::testing::Values(EndCase{"NothingExcluded", {}, "e", 4},
        EndCase{"UpperCase", {}, "E", 4},
        EndCase{"AfterNext", {"n", "n"}, "e", 4},
        // A and D excluded, B and C proposed: all four count.
        EndCase{"TwoExcluded", {"x", "1 2\r"}, "e", 4},
        // A and D accepted for diskette 1 by Continue, both cases.
        EndCase{"AfterAccept", {"c", "a"}, "e", 2},
        EndCase{"AfterUpperCaseAccept", {"C", "a"}, "E", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisketteLoop, CursorAndFunctionKeysDoNothing)
{
    ASSERT_NO_FATAL_FAILURE(reach_small_set());
    const Lines screen = session->lines();
    const int row = session->cursor_row();
    const std::size_t written = session->output().size();
    // Their scan codes read as letters: Right 77 'M', Ins 82 'R', F9 67 'C',
    // F10 68 'D', End 79 'O', Del 83 'S', F7 65 'A', F8 66 'B'.
    const std::vector<std::pair<const char*, std::string>> keys = {{"Up", "\x1b[A"}, {"Down", "\x1b[B"},
        {"Right", "\x1b[C"}, {"Left", "\x1b[D"}, {"SS3 Right", "\x1bOC"}, {"Home", "\x1b[H"}, {"End", "\x1b[F"},
        {"Ins", "\x1b[2~"}, {"Del", "\x1b[3~"}, {"PgUp", "\x1b[5~"}, {"PgDn", "\x1b[6~"}, {"F1", "\x1bOP"},
        {"F4", "\x1bOS"}, {"F5", "\x1b[15~"}, {"F7", "\x1b[18~"}, {"F8", "\x1b[19~"}, {"F9", "\x1b[20~"},
        {"F10", "\x1b[21~"}, {"F11", "\x1b[23~"}, {"F12", "\x1b[24~"}, {"Ctrl-Right", "\x1b[1;5C"}};
    for (const auto& [name, k] : keys) {
        ASSERT_NO_FATAL_FAILURE(key(k)) << name;
        ASSERT_FALSE(session->has_exited()) << name << " ended the run";
        EXPECT_EQ(session->output().size(), written) << name << " wrote something\n" << session->screen_dump();
        EXPECT_EQ(session->lines(), screen) << name;
        EXPECT_EQ(session->cursor_row(), row) << name;
        EXPECT_EQ(session->cursor_col(), kMenuEndCol) << name;
    }
    EXPECT_TRUE(drive_is_empty("a"));
    ASSERT_NO_FATAL_FAILURE(key("e"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_EQ(tail_from(text::menu3), (Lines{text::menu3 + " e", text::not_allocated(3)}));
}

// Keys that are no command: control characters, '~', 127 and codes from 128
// up by the place after the prompt; printable ones one column to the left.
TEST_F(DisketteLoop, InvalidKeysLeaveThePromptLineAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(reach_small_set());
    const Lines screen = session->lines();
    const int row = session->cursor_row();
    const std::vector<std::pair<const char*, std::string>> keys = {{"tilde", "~"}, {"delete 127", "\x7f"},
        {"Enter", "\r"}, {"blank", " "}, {"right brace", "}"}, {"Backspace", "\b"}, {"Tab", "\t"},
        {"Ctrl-C", "\x03"}, {"bell", "\x07"}, {"Escape", "\x1b"}, {"byte 233", "\xe9"}, {"digit", "1"},
        {"letter", "z"}, {"upper-case letter", "Q"}, {"open brace", "{"}, {"Enter again", "\r"}};
    for (const auto& [name, k] : keys) {
        ASSERT_NO_FATAL_FAILURE(key(k)) << name;
        ASSERT_FALSE(session->has_exited()) << name << " ended the run";
        EXPECT_EQ(session->lines(), screen) << name << "\n" << session->screen_dump();
        EXPECT_EQ(session->cursor_row(), row) << name;
        EXPECT_EQ(session->row_trimmed(row), text::menu3) << name << " moved the prompt";
        EXPECT_EQ(session->cursor_col(), kMenuEndCol) << name;
    }
    EXPECT_TRUE(drive_is_empty("a"));
    // The menu still takes a command, and was not shown again meanwhile.
    ASSERT_NO_FATAL_FAILURE(key("v"));
    EXPECT_EQ(count_lines(session->lines(), text::menu3), 1);
    EXPECT_EQ(count_lines(session->lines(), text::menu3 + " v"), 1);
    EXPECT_EQ(last_menu(), joined(proposal(1, {'A', 40, 512}, small_rows(), small_totals), menu(true)));
}

// A line feed echoed on the bottom row scrolls the screen; its erasure
// still leaves the cursor right after the prompt, which moved up with it.
TEST_F(DisketteLoop, LineFeedOnTheBottomRowKeepsTheCursorAfterThePrompt)
{
    ASSERT_NO_FATAL_FAILURE(reach_small_set());
    ASSERT_EQ(session->cursor_row(), 25) << session->screen_dump();
    for (int times = 1; times <= 2; ++times) {
        ASSERT_NO_FATAL_FAILURE(key("\n"));
        EXPECT_EQ(session->row_trimmed(session->cursor_row()), text::menu3) << session->screen_dump();
        EXPECT_EQ(session->cursor_col(), kMenuEndCol);
    }
    ASSERT_NO_FATAL_FAILURE(key("v"));
    EXPECT_EQ(count_lines(session->lines(), text::menu3 + " v"), 1) << session->screen_dump();
}

TEST_F(DisketteLoop, ViewListsTheSameProposalAgain)
{
    ASSERT_NO_FATAL_FAILURE(reach_walk_set());
    ASSERT_NO_FATAL_FAILURE(key("n"));
    const Lines second =
        joined(walk_proposal("CD", "***TOTALS: Size   3996, AllocatedUnits     8, NotAllocated     2"), menu(false));
    ASSERT_EQ(last_menu(), second) << session->screen_dump();
    for (const char* k : {"v", "V"}) {
        const int prompt = last_index();
        ASSERT_NO_FATAL_FAILURE(key(k));
        ASSERT_NO_FATAL_FAILURE(expect_at_menu());
        const Lines added = lines_from(prompt);
        EXPECT_EQ(added, joined({text::menu3 + " " + k}, second)) << k << "\n" << session->screen_dump();
    }
}

TEST_F(DisketteLoop, NextWalksTheProposalsAndComesBackWithTheMessage)
{
    ASSERT_NO_FATAL_FAILURE(reach_walk_set());
    const Lines first =
        joined(walk_proposal("AD", "***TOTALS: Size   5120, AllocatedUnits    10, NotAllocated     0"), menu(false));
    ASSERT_EQ(last_menu(), first) << session->screen_dump();
    // The same total with an equal file exchanged, then lower totals.
    const struct {
        std::string key;
        std::string names;
        std::string totals;
    } walk[] = {
        {"n", "CD", "***TOTALS: Size   3996, AllocatedUnits     8, NotAllocated     2"},
        {"N", "A", "***TOTALS: Size   3584, AllocatedUnits     7, NotAllocated     3"},
        {"n", "B", "***TOTALS: Size   2460, AllocatedUnits     5, NotAllocated     5"},
        {"n", "C", "***TOTALS: Size   2460, AllocatedUnits     5, NotAllocated     5"},
        {"N", "D", "***TOTALS: Size   1536, AllocatedUnits     3, NotAllocated     7"},
    };
    for (const auto& step : walk) {
        const int prompt = last_index();
        ASSERT_NO_FATAL_FAILURE(key(step.key));
        ASSERT_NO_FATAL_FAILURE(expect_at_menu());
        EXPECT_EQ(lines_from(prompt),
            joined({text::menu3 + " " + step.key}, walk_proposal(step.names, step.totals), menu(false)))
            << step.names << "\n" << session->screen_dump();
    }
    const int prompt = last_index();
    ASSERT_NO_FATAL_FAILURE(key("n"));
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    EXPECT_EQ(lines_from(prompt), joined({text::menu3 + " n", "", text::no_more(1), ""}, first))
        << session->screen_dump();
}

// The empty proposal after the listing of too big files.
class TooBig : public DisketteLoop {
protected:
    void reach_too_big()
    {
        ASSERT_NO_FATAL_FAILURE(make_file("s/BIG.BIN", 3000));
        ASSERT_NO_FATAL_FAILURE(make_file("s/HUGE.BIN", 4000));
        ASSERT_NO_FATAL_FAILURE(reach_menu(drives("4x512", "20x512"), {"s/*.BIN"}));
    }
    std::vector<Row> rows() const
    {
        const std::string p = pattern_path("s/*.BIN");
        return {{"HUGE.BIN          4000       8     1", p}, {"BIG.BIN           3000       6     1", p}};
    }
    Lines too_big_menu() const
    {
        return joined(
            too_big(1, {'A', 4, 512}, rows(),
                "***TOTALS: Size   7000, AllocatedUnits    14, NotAllocated   -10; Too BIG Files"),
            {""}, proposal(1, {'A', 4, 512}, {}, empty_totals_4), menu(false));
    }
};

TEST_F(TooBig, ListsTheFilesThenTheEmptyProposal)
{
    ASSERT_NO_FATAL_FAILURE(reach_too_big());
    EXPECT_EQ(tail_from("***ALL Remaining Files"), too_big_menu()) << session->screen_dump();
}

// Write, Move and Continue accept the empty proposal: nothing is written and
// the same files are offered for diskette 2.
struct AcceptCase {
    const char* name;
    std::string key;
    std::vector<std::string> message; // the lines between the prompt and the next diskette
};

void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name; }

class AcceptEmpty : public TooBig, public ::testing::WithParamInterface<AcceptCase> { };

TEST_P(AcceptEmpty, AsksForTheNextDisketteWithTheSameFiles)
{
    const AcceptCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(reach_too_big());
    const int prompt = last_index();
    ASSERT_NO_FATAL_FAILURE(key(c.key));
    Lines expected{text::menu3 + " " + c.key};
    for (const auto& line : c.message)
        expected.push_back(line);
    expected.push_back(e2e::text::insert(2));
    expected.push_back(e2e::text::press);
    EXPECT_EQ(lines_from(prompt), expected) << session->screen_dump();

    ASSERT_NO_FATAL_FAILURE(choose_drive("b"));
    EXPECT_EQ(tail_from(e2e::text::press + " b"),
        joined({e2e::text::press + " b"},
            proposal(2, {'B', 20, 512}, rows(), "***TOTALS: Size   7000, AllocatedUnits    14, NotAllocated     6"),
            menu(true)))
        << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(key("e"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_EQ(tail_from(text::menu3), (Lines{text::menu3 + " e", text::not_allocated(2)}));
    EXPECT_TRUE(drive_is_empty("a"));
    EXPECT_TRUE(drive_is_empty("b"));
    for (const auto& [name, bytes] : contents)
        EXPECT_TRUE(holds_bytes(dir.path(name), bytes));
}

INSTANTIATE_TEST_SUITE_P(Keys, AcceptEmpty,
    ::testing::Values(AcceptCase{"Write", "w", {text::no_write}}, AcceptCase{"UpperCaseWrite", "W", {text::no_write}},
        AcceptCase{"Move", "m", {text::no_move}}, AcceptCase{"UpperCaseMove", "M", {text::no_move}},
        AcceptCase{"Continue", "c", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Exclude and Next keep the menu on the empty proposal; Recall rebuilds, so
// the listing of too big files comes again.
struct StayCase {
    const char* name;
    std::string key;
    std::vector<std::string> message;
    bool lists_too_big;
};

void PrintTo(const StayCase& c, std::ostream* os) { *os << c.name; }

class StayEmpty : public TooBig, public ::testing::WithParamInterface<StayCase> { };

TEST_P(StayEmpty, ShowsTheEmptyProposalAgain)
{
    const StayCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(reach_too_big());
    const int prompt = last_index();
    ASSERT_NO_FATAL_FAILURE(key(c.key));
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    Lines expected{text::menu3 + " " + c.key};
    for (const auto& line : c.message)
        expected.push_back(line);
    expected = joined(expected,
        c.lists_too_big ? too_big_menu() : joined(proposal(1, {'A', 4, 512}, {}, empty_totals_4), menu(false)));
    EXPECT_EQ(lines_from(prompt), expected) << session->screen_dump();
}

INSTANTIATE_TEST_SUITE_P(Keys, StayEmpty,
    ::testing::Values(StayCase{"Exclude", "x", {text::no_exclude}, false},
        StayCase{"Next", "n", {"", text::no_more(1), ""}, false},
        StayCase{"Recall", "r", {text::no_recall}, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace loop
} // namespace e2e
