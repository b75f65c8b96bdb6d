// Exclusion and recall by FID at the menu: the line as typed and as read,
// its editing and length limit, the listing of excluded files, and the
// rebuild that follows every FID line.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/loop_support.h"

namespace e2e {
namespace loop {
namespace {

constexpr Geometry kDrive{'A', 40, 512};

class Exclusion : public Loop {
protected:
    // Files of `units` units each (5 units is 2560 bytes), named F1.BIN ...
    // largest first, all on the 40 free units of A:.
    void reach_with_units(const std::vector<int>& units)
    {
        for (std::size_t k = 0; k < units.size(); ++k)
            ASSERT_NO_FATAL_FAILURE(make_file(name(k), static_cast<std::size_t>(units[k]) * 512));
        ASSERT_NO_FATAL_FAILURE(reach_menu(drives("40x512"), {"s/*.BIN"}));
    }
    static std::string name(std::size_t k) { return "s/F" + std::to_string(k + 1) + ".BIN"; }

    // The rows of files found by s/*.BIN, from their columns.
    std::vector<Row> rows(const std::vector<std::string>& columns) const
    {
        std::vector<Row> out;
        for (const auto& c : columns)
            out.push_back({c, pattern_path("s/*.BIN")});
        return out;
    }
    // The columns of F<n>.BIN made with <u> units.
    static inline const std::string f1_5 = "F1.BIN            2560       5     1";
    static inline const std::string f2_4 = "F2.BIN            2048       4     1";
    static inline const std::string f3_3 = "F3.BIN            1536       3     1";
    static inline const std::string f4_2 = "F4.BIN            1024       2     1";
    static inline const std::string f5_1 = "F5.BIN             512       1     1";

    // Presses the key at the menu and waits at the FID line below `prompt_text`.
    void open_fid_line(const std::string& k, const std::string& prompt_text)
    {
        ASSERT_NO_FATAL_FAILURE(expect_at_menu());
        menu_line = last_index();
        ASSERT_NO_FATAL_FAILURE(key(k));
        ASSERT_EQ(session->lines().back(), prompt_text) << session->screen_dump();
        EXPECT_EQ(session->cursor_col(), 1);
        fid_line = last_index() + 1;
        EXPECT_EQ(session->row_trimmed(session->cursor_row() - 1), prompt_text);
    }

    // What the FID line shows now.
    std::string typed() const
    {
        const Lines all = session->lines();
        return fid_line < static_cast<int>(all.size()) ? all[static_cast<std::size_t>(fid_line)] : std::string();
    }

    int menu_line = -1; // lines() index of the menu prompt that took the key
    int fid_line = -1;  // lines() index of the FID line
};

// The characters that are no digits are blanked where they stand.
struct SeparatorCase {
    const char* name;
    std::string line;
};

void PrintTo(const SeparatorCase& c, std::ostream* os) { *os << c.name; }

class Separators : public Exclusion, public ::testing::WithParamInterface<SeparatorCase> { };

TEST_P(Separators, ShowOnlyTheDigitsAndNameTheirFids)
{
    const SeparatorCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(reach_with_units({5, 4, 3, 2, 1}));
    ASSERT_NO_FATAL_FAILURE(open_fid_line("x", text::exclude_prompt));
    ASSERT_NO_FATAL_FAILURE(keys(c.line));
    EXPECT_EQ(typed(), c.line);
    EXPECT_EQ(session->cursor_col(), 4);
    ASSERT_NO_FATAL_FAILURE(key("\r"));
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    EXPECT_EQ(lines_from(menu_line),
        joined({text::menu3 + " x", text::exclude_prompt, "3 5"}, proposal(1, kDrive, rows({f1_5, f2_4, f4_2}), "***TOTALS: Size   5632, AllocatedUnits    11, NotAllocated    29"), menu(false)))
        << session->screen_dump();

    ASSERT_NO_FATAL_FAILURE(open_fid_line("r", text::recall_prompt));
    EXPECT_EQ(lines_from(menu_line),
        joined({text::menu3 + " r"}, excluded_listing(rows({f3_3, f5_1}), "***TOTALS: Size   2048,  AllocUnits    4"), Lines{"", text::recall_prompt}));
}

INSTANTIATE_TEST_SUITE_P(Lines, Separators,
    ::testing::Values(SeparatorCase{"Letter", "3a5"}, SeparatorCase{"Comma", "3,5"}, SeparatorCase{"Dash", "3-5"},
        SeparatorCase{"Point", "3.5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Exclusion, EightyCharactersAreTakenAndFurtherKeysIgnored)
{
    ASSERT_NO_FATAL_FAILURE(reach_with_units({5, 4, 3}));
    ASSERT_NO_FATAL_FAILURE(open_fid_line("x", text::exclude_prompt));
    const std::string line = "2" + std::string(78, '.') + "1";
    ASSERT_TRUE(session->write_raw(line));
    ASSERT_TRUE(session->wait_for_text(line)) << session->screen_dump();
    ASSERT_TRUE(session->wait_idle());
    EXPECT_EQ(typed(), line);
    const int row = session->cursor_row();
    const int col = session->cursor_col();
    const std::size_t written = session->output().size();
    // Had the 3 been taken, the line would end in 13, an invalid FID.
    for (const char* k : {"3", "x", " ", "\x1b[C"}) {
        ASSERT_NO_FATAL_FAILURE(key(k));
        EXPECT_EQ(session->output().size(), written) << "echoed " << ::testing::PrintToString(k);
        EXPECT_EQ(session->cursor_row(), row);
        EXPECT_EQ(session->cursor_col(), col);
    }
    EXPECT_EQ(typed(), line);
    ASSERT_NO_FATAL_FAILURE(key("\r"));
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    // The full line left the cursor on the next row, so a line break more.
    const std::string shown = "2" + std::string(78, ' ') + "1";
    EXPECT_EQ(lines_from(fid_line), joined({shown, ""}, proposal(1, kDrive, rows({f3_3}), "***TOTALS: Size   1536, AllocatedUnits     3, NotAllocated    37"), menu(false)))
        << session->screen_dump();
}

// The 80th character stands in the last column and the cursor on the next
// row; Backspace erases it where it stands.
TEST_F(Exclusion, BackspaceAfterTheEightiethCharacterErasesIt)
{
    ASSERT_NO_FATAL_FAILURE(reach_with_units({5, 4, 3}));
    ASSERT_NO_FATAL_FAILURE(open_fid_line("x", text::exclude_prompt));
    const std::string dots(78, '.');
    ASSERT_TRUE(session->write_raw("2" + dots + "1"));
    ASSERT_TRUE(session->wait_for_text("2" + dots + "1")) << session->screen_dump();
    ASSERT_TRUE(session->wait_idle());
    EXPECT_EQ(session->cursor_col(), 1);
    ASSERT_NO_FATAL_FAILURE(key("\b"));
    EXPECT_EQ(typed(), "2" + dots);
    EXPECT_EQ(session->row_trimmed(session->cursor_row()), "2" + dots) << session->screen_dump();
    EXPECT_EQ(session->cursor_col(), 80);
    ASSERT_NO_FATAL_FAILURE(key("3"));
    EXPECT_EQ(typed(), "2" + dots + "3");
    ASSERT_NO_FATAL_FAILURE(key("\r"));
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    EXPECT_EQ(lines_from(fid_line),
        joined({"2" + std::string(78, ' ') + "3", ""}, proposal(1, kDrive, rows({f1_5}), "***TOTALS: Size   2560, AllocatedUnits     5, NotAllocated    35"), menu(false)))
        << session->screen_dump();
}

TEST_F(Exclusion, BackspaceAndLeftArrowErase)
{
    ASSERT_NO_FATAL_FAILURE(reach_with_units({5, 4, 3}));
    ASSERT_NO_FATAL_FAILURE(open_fid_line("x", text::exclude_prompt));
    struct Step {
        std::string key;
        std::string shown; // without trailing blanks
        int col;
    };
    const std::vector<Step> steps = {{"\b", "", 1}, {"3", "3", 2}, {"\x7f", "", 1}, {"1", "1", 2}, {" ", "1", 3},
        {"3", "1 3", 4}, {"\x1b[D", "1", 3}, {"2", "1 2", 4}, {"9", "1 29", 5}, {"\b", "1 2", 4},
        {"\x1bOD", "1", 3}, {"2", "1 2", 4}};
    for (const auto& step : steps) {
        ASSERT_NO_FATAL_FAILURE(key(step.key));
        EXPECT_EQ(typed(), step.shown) << "after " << ::testing::PrintToString(step.key);
        EXPECT_EQ(session->cursor_col(), step.col) << "after " << ::testing::PrintToString(step.key);
    }
    ASSERT_NO_FATAL_FAILURE(key("\r"));
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    EXPECT_EQ(lines_from(fid_line), joined({"1 2"}, proposal(1, kDrive, rows({f3_3}), "***TOTALS: Size   1536, AllocatedUnits     3, NotAllocated    37"), menu(false)))
        << session->screen_dump();
}

TEST_F(Exclusion, ExcludedMemberIsListedAsFid1AndRecalledByIt)
{
    ASSERT_NO_FATAL_FAILURE(reach_with_units({5, 4, 3}));
    ASSERT_NO_FATAL_FAILURE(open_fid_line("x", text::exclude_prompt));
    ASSERT_NO_FATAL_FAILURE(keys("2\r"));
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    EXPECT_EQ(last_menu(), joined(proposal(1, kDrive, rows({f1_5, f3_3}), "***TOTALS: Size   4096, AllocatedUnits     8, NotAllocated    32"), menu(false))) << session->screen_dump();

    ASSERT_NO_FATAL_FAILURE(open_fid_line("r", text::recall_prompt));
    EXPECT_EQ(lines_from(menu_line),
        joined({text::menu3 + " r"}, excluded_listing(rows({f2_4}), "***TOTALS: Size   2048,  AllocUnits    4"), Lines{"", text::recall_prompt}))
        << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(keys("1\r"));
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    EXPECT_EQ(lines_from(fid_line), joined({"1"}, proposal(1, kDrive, rows({f1_5, f2_4, f3_3}), "***TOTALS: Size   6144, AllocatedUnits    12, NotAllocated    28"), menu(true)))
        << session->screen_dump();

    const int prompt = last_index();
    ASSERT_NO_FATAL_FAILURE(key("c"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_EQ(lines_from(prompt), (Lines{text::menu3 + " c", text::all_allocated}));
}

// Every member of a proposal that held every unallocated file excluded: the
// empty proposal, with no listing of too big files and no note.
struct AllExcludedCase {
    const char* name;
    std::string keys; // at the menu of the empty proposal
    Lines shown;      // from the menu's prompt on, drive prompts as "press"
    int exit_code;    // -1: still at a menu
};

void PrintTo(const AllExcludedCase& c, std::ostream* os) { *os << c.name; }

class AllExcluded : public Exclusion, public ::testing::WithParamInterface<AllExcludedCase> {
protected:
    Lines expand(const Lines& shown) const
    {
        Lines out;
        for (const auto& line : shown) {
            if (line == "@proposal2") {
                out = joined(out, proposal(2, kDrive, rows({f1_5, f2_4}), "***TOTALS: Size   4608, AllocatedUnits     9, NotAllocated    31"));
            } else if (line == "@proposal1:F2") {
                out = joined(out, proposal(1, kDrive, rows({f2_4}), "***TOTALS: Size   2048, AllocatedUnits     4, NotAllocated    36"));
            } else if (line == "@excluded") {
                out = joined(out, excluded_listing(rows({f1_5, f2_4}), "***TOTALS: Size   4608,  AllocUnits    9"));
            } else if (line == "@menu") {
                out = joined(out, menu(false));
            } else if (line == "@empty1") {
                out = joined(out, proposal(1, kDrive, {}, empty_totals_40));
            } else {
                out.push_back(line);
            }
        }
        return out;
    }
};

TEST_P(AllExcluded, LeavesTheEmptyProposal)
{
    const AllExcludedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(reach_with_units({5, 4}));
    ASSERT_NO_FATAL_FAILURE(open_fid_line("x", text::exclude_prompt));
    ASSERT_NO_FATAL_FAILURE(keys("1 2\r"));
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    EXPECT_EQ(lines_from(fid_line), joined({"1 2"}, proposal(1, kDrive, {}, empty_totals_40), menu(false)))
        << session->screen_dump();

    const int prompt = last_index();
    for (char k : c.keys) {
        if (k == 'a') {
            ASSERT_NO_FATAL_FAILURE(choose_drive("a"));
        } else {
            ASSERT_NO_FATAL_FAILURE(key(std::string(1, k)));
        }
    }
    if (c.exit_code >= 0) {
        ASSERT_NO_FATAL_FAILURE(expect_exit(c.exit_code));
    } else {
        ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    }
    EXPECT_EQ(lines_from(prompt), expand(c.shown)) << session->screen_dump();
}

INSTANTIATE_TEST_SUITE_P(Keys, AllExcluded,
    ::testing::Values(AllExcludedCase{"EndCountsTheExcluded", "e", {text::menu3 + " e", text::not_allocated(2)}, 0},
        // The accept releases both for diskette 2.
        AllExcludedCase{"ContinueOffersThemAgain", "cac",
            {text::menu3 + " c", e2e::text::insert(2), e2e::text::press + " a", "@proposal2", "", text::last_note,
                text::menu1, text::menu2, text::menu3 + " c", text::all_allocated},
            0},
        AllExcludedCase{"NothingToExclude", "x", {text::menu3 + " x", text::no_exclude, "@empty1", "@menu"}, -1},
        AllExcludedCase{"RecallOne", "r2\r",
            {text::menu3 + " r", "@excluded", "", text::recall_prompt, "2", "@proposal1:F2", "@menu"}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Every FID line and the recall with nothing to recall rebuild: a proposal
// reached with Next gives way to the first one.
struct RebuildCase {
    const char* name;
    std::string keys;
    Lines shown; // from the menu prompt that took the first key to the new listing
};

void PrintTo(const RebuildCase& c, std::ostream* os) { *os << c.name; }

class Rebuild : public Exclusion, public ::testing::WithParamInterface<RebuildCase> { };

TEST_P(Rebuild, ReplacesAProposalReachedWithNext)
{
    const RebuildCase& c = GetParam();
    // Units 7, 5, 5 and 3 on 10 free units: the first proposal is F1 and F4,
    // Next gives F3 and F4.
    ASSERT_NO_FATAL_FAILURE(make_file("s/F1.BIN", 7 * 512));
    ASSERT_NO_FATAL_FAILURE(make_file("s/F2.BIN", 5 * 512));
    ASSERT_NO_FATAL_FAILURE(make_file("s/F3.BIN", 5 * 512));
    ASSERT_NO_FATAL_FAILURE(make_file("s/F4.BIN", 3 * 512));
    ASSERT_NO_FATAL_FAILURE(reach_menu(drives("10x512"), {"s/*.BIN"}));
    const Geometry g{'A', 10, 512};
    ASSERT_NO_FATAL_FAILURE(key("n"));
    ASSERT_EQ(last_menu(), joined(proposal(1, g, rows({"F3.BIN            2560       5     1", "F4.BIN            1536       3     1"}),
            "***TOTALS: Size   4096, AllocatedUnits     8, NotAllocated     2"), menu(false))) << session->screen_dump();

    const int prompt = last_index();
    ASSERT_NO_FATAL_FAILURE(keys(c.keys));
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    EXPECT_EQ(lines_from(prompt), joined(c.shown, proposal(1, g, rows({"F1.BIN            3584       7     1", "F4.BIN            1536       3     1"}),
            "***TOTALS: Size   5120, AllocatedUnits    10, NotAllocated     0"), menu(false)))
        << session->screen_dump();
}

INSTANTIATE_TEST_SUITE_P(Commands, Rebuild,
    ::testing::Values(RebuildCase{"EmptyLine", "x\r", {text::menu3 + " x", text::exclude_prompt, ""}},
        RebuildCase{"OnlyInvalidFids", "x0 9\r",
            {text::menu3 + " x", text::exclude_prompt, "0 9", "   Invalid FID   0", "   Invalid FID   9"}},
        // Read as 16 bits, 65538 would be 2 and exclude a member.
        RebuildCase{"FidsBeyond16Bits", "x65538,99999\r",
            {text::menu3 + " x", text::exclude_prompt, "65538 99999", "   Invalid FID 65538",
                "   Invalid FID 99999"}},
        RebuildCase{"NothingToRecall", "r", {text::menu3 + " r", text::no_recall}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace loop
} // namespace e2e
