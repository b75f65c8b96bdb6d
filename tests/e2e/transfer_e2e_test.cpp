// Write and Move on virtual diskettes: byte-identical copies in whole chunks
// and a remainder, the open retry prompts, the Move confirmation, and the
// faults that must lose nothing and leave the file for the next diskette.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/loop_support.h"

namespace e2e {
namespace loop {
namespace {

namespace fs = std::filesystem;

class Transfer : public Loop {
protected:
    std::string src(const std::string& name) const { return dir.path("s/" + name); }
    std::string dst(const std::string& name) const { return dir.path("a/" + name); }

    // The names in drive A:'s directory, hidden ones (temporary files) too.
    std::set<std::string> drive_names() const
    {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir.path("a"), ec))
            names.insert(entry.path().filename().string());
        return names;
    }

    void press_at_menu(const std::string& k)
    {
        ASSERT_NO_FATAL_FAILURE(expect_at_menu());
        prompt = last_index();
        ASSERT_NO_FATAL_FAILURE(key(k));
    }

    // The cursor waits right after `text` (without its final blank) on the last line.
    void expect_waiting_after(const std::string& text) const
    {
        ASSERT_FALSE(session->has_exited()) << session->screen_dump();
        EXPECT_EQ(session->lines().back(), text) << session->screen_dump();
        EXPECT_EQ(session->row_trimmed(session->cursor_row()), text);
        EXPECT_EQ(session->cursor_col(), end_col(text));
    }

    int prompt = -1; // lines() index of the menu prompt at the last command
};

// Chunks of 20 units: an empty file, a file of exactly one chunk, one of a
// chunk and one byte, a file of one byte; a file of the same name on the
// diskette is replaced.
struct WriteCase {
    const char* name;
    const char* format;
    std::size_t unit_bytes;
    const char* key;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteCopies : public Transfer, public ::testing::WithParamInterface<WriteCase> { };

TEST_P(WriteCopies, MakesByteIdenticalFilesAndReplacesOneOfTheSameName)
{
    const WriteCase& c = GetParam();
    const std::size_t chunk = 20 * c.unit_bytes;
    ASSERT_NO_FATAL_FAILURE(make_file("s/PLUS.BIN", chunk + 1));
    ASSERT_NO_FATAL_FAILURE(make_file("s/CHUNK.BIN", chunk));
    ASSERT_NO_FATAL_FAILURE(make_file("s/ONE.BIN", 1));
    ASSERT_NO_FATAL_FAILURE(make_file("s/EMPTY.BIN", 0));
    ASSERT_TRUE(dir.write_file("a/CHUNK.BIN", "an older file of that name"));
    ASSERT_NO_FATAL_FAILURE(reach_menu(drives(c.format), {"s/*.BIN"}));
    EXPECT_EQ(session->lines()[static_cast<std::size_t>(last_index()) - 3], text::last_note);

    ASSERT_NO_FATAL_FAILURE(press_at_menu(c.key));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    const Lines expected{text::menu3 + " " + c.key, text::copying(src("PLUS.BIN"), dst("PLUS.BIN")),
        text::copying(src("CHUNK.BIN"), dst("CHUNK.BIN")), text::copying(src("ONE.BIN"), dst("ONE.BIN")),
        text::copying(src("EMPTY.BIN"), dst("EMPTY.BIN")), "", text::all_allocated};
    EXPECT_EQ(lines_from(prompt), expected) << session->screen_dump();

    for (const char* name : {"PLUS.BIN", "CHUNK.BIN", "ONE.BIN", "EMPTY.BIN"}) {
        EXPECT_TRUE(holds_bytes(dst(name), bytes_of(std::string("s/") + name)));
        EXPECT_TRUE(holds_bytes(src(name), bytes_of(std::string("s/") + name))) << "Write keeps the source";
    }
    EXPECT_EQ(drive_names(), (std::set<std::string>{"PLUS.BIN", "CHUNK.BIN", "ONE.BIN", "EMPTY.BIN"}))
        << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(UnitSizes, WriteCopies,
    ::testing::Values(WriteCase{"Units512", "60x512", 512, "w"}, WriteCase{"Units1024", "60x1024", 1024, "W"},
        WriteCase{"Units2048", "60x2048", 2048, "w"}),
    [](const auto& info) { return std::string(info.param.name); });

// A source gone after the selection: a line naming it and the reason, then
// the prompt; every key but lower-case n tries again.
class InputRetry : public Transfer {
protected:
    void reach_with_gone_source()
    {
        ASSERT_NO_FATAL_FAILURE(make_file("s/A.BIN", 3000));
        ASSERT_NO_FATAL_FAILURE(make_file("s/GONE.BIN", 1000));
        ASSERT_NO_FATAL_FAILURE(reach_menu(drives("40x512"), {"s/*.BIN"}));
        ASSERT_TRUE(fs::remove(src("GONE.BIN")));
        ASSERT_NO_FATAL_FAILURE(press_at_menu("w"));
        ASSERT_NO_FATAL_FAILURE(expect_waiting_after(text::input_retry));
        EXPECT_EQ(lines_from(prompt),
            (Lines{text::menu3 + " w", text::copying(src("A.BIN"), dst("A.BIN")),
                text::reason(src("GONE.BIN"), std::strerror(ENOENT)), text::input_retry}));
    }
};

TEST_F(InputRetry, UpperCaseNAndYTryAgain)
{
    ASSERT_NO_FATAL_FAILURE(reach_with_gone_source());
    for (const char* k : {"N", "y", "Y"}) {
        const int at = last_index();
        ASSERT_NO_FATAL_FAILURE(key(k));
        ASSERT_NO_FATAL_FAILURE(expect_waiting_after(text::input_retry));
        EXPECT_EQ(lines_from(at),
            (Lines{text::input_retry + " " + k, text::reason(src("GONE.BIN"), std::strerror(ENOENT)),
                text::input_retry}))
            << k;
    }
    ASSERT_TRUE(dir.write_file("s/GONE.BIN", bytes_of("s/GONE.BIN")));
    const int at = last_index();
    ASSERT_NO_FATAL_FAILURE(key("x"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_EQ(lines_from(at),
        (Lines{text::input_retry + " x", text::copying(src("GONE.BIN"), dst("GONE.BIN")), "", text::all_allocated}));
    EXPECT_TRUE(holds_bytes(dst("A.BIN"), bytes_of("s/A.BIN")));
    EXPECT_TRUE(holds_bytes(dst("GONE.BIN"), bytes_of("s/GONE.BIN")));
}

TEST_F(InputRetry, LowerCaseNEndsWithStatus1KeepingEarlierCopies)
{
    ASSERT_NO_FATAL_FAILURE(reach_with_gone_source());
    ASSERT_NO_FATAL_FAILURE(key("n"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(1));
    EXPECT_EQ(session->lines().back(), text::input_retry + " n") << session->screen_dump();
    EXPECT_TRUE(holds_bytes(dst("A.BIN"), bytes_of("s/A.BIN")));
    EXPECT_TRUE(holds_bytes(src("A.BIN"), bytes_of("s/A.BIN")));
    EXPECT_EQ(drive_names(), (std::set<std::string>{"A.BIN"}));
}

// The destination cannot be created while the drive's directory is gone.
TEST_F(Transfer, OutputRetryTriesAgainUntilTheDirectoryIsBack)
{
    ASSERT_NO_FATAL_FAILURE(make_file("s/A.BIN", 3000));
    ASSERT_NO_FATAL_FAILURE(reach_menu(drives("40x512"), {"s/*.BIN"}));
    ASSERT_TRUE(fs::remove(dir.path("a")));
    ASSERT_NO_FATAL_FAILURE(press_at_menu("w"));
    ASSERT_NO_FATAL_FAILURE(expect_waiting_after(text::output_retry));
    const std::string why = text::reason(dst("A.BIN"), std::strerror(ENOENT));
    EXPECT_EQ(lines_from(prompt), (Lines{text::menu3 + " w", why, text::output_retry}));

    int at = last_index();
    ASSERT_NO_FATAL_FAILURE(key("N"));
    ASSERT_NO_FATAL_FAILURE(expect_waiting_after(text::output_retry));
    EXPECT_EQ(lines_from(at), (Lines{text::output_retry + " N", why, text::output_retry}));

    ASSERT_TRUE(dir.make_dir("a"));
    at = last_index();
    ASSERT_NO_FATAL_FAILURE(key("y"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_EQ(lines_from(at),
        (Lines{text::output_retry + " y", text::copying(src("A.BIN"), dst("A.BIN")), "", text::all_allocated}));
    EXPECT_TRUE(holds_bytes(dst("A.BIN"), bytes_of("s/A.BIN")));
}

// The Move confirmation: a letter, echoed, then Enter, unechoed. Any other
// pair is erased and asked again.
struct MoveCase {
    const char* name;
    std::vector<std::vector<std::string>> rejected; // pairs, each leaving the prompt bare
    std::string answer;
    bool deletes;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MoveConfirm : public Transfer, public ::testing::WithParamInterface<MoveCase> { };

TEST_P(MoveConfirm, DeletesTheSourcesOnlyAfterYesAndEnter)
{
    const MoveCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(make_file("s/A.BIN", 1500));
    ASSERT_NO_FATAL_FAILURE(make_file("s/B.BIN", 600));
    ASSERT_NO_FATAL_FAILURE(reach_menu(drives("40x512"), {"s/*.BIN"}));
    ASSERT_NO_FATAL_FAILURE(press_at_menu("m"));
    ASSERT_NO_FATAL_FAILURE(expect_waiting_after(text::move_prompt));
    EXPECT_EQ(lines_from(prompt),
        (Lines{text::menu3 + " m", text::copying(src("A.BIN"), dst("A.BIN")),
            text::copying(src("B.BIN"), dst("B.BIN")), text::move_prompt}));
    const int at = last_index();
    for (const auto& pair : c.rejected) {
        for (const auto& k : pair)
            ASSERT_NO_FATAL_FAILURE(key(k));
        EXPECT_EQ(lines_from(at), Lines{text::move_prompt}) << ::testing::PrintToString(pair);
        EXPECT_EQ(session->cursor_col(), end_col(text::move_prompt)) << ::testing::PrintToString(pair);
        EXPECT_TRUE(fs::exists(src("A.BIN")));
    }
    ASSERT_NO_FATAL_FAILURE(key(c.answer));
    EXPECT_EQ(session->lines().back(), text::move_prompt + " " + c.answer) << "the letter is echoed";
    EXPECT_TRUE(fs::exists(src("A.BIN"))) << "nothing is deleted before Enter";
    ASSERT_NO_FATAL_FAILURE(key("\r"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    const Lines tail = c.deletes ? Lines{text::move_prompt + " " + c.answer, "", text::all_allocated}
                                 : Lines{text::move_prompt + " " + c.answer, text::all_allocated};
    EXPECT_EQ(lines_from(at), tail) << session->screen_dump();

    for (const char* name : {"A.BIN", "B.BIN"}) {
        EXPECT_TRUE(holds_bytes(dst(name), bytes_of(std::string("s/") + name)));
        if (c.deletes) {
            EXPECT_FALSE(fs::exists(src(name))) << name;
        } else {
            EXPECT_TRUE(holds_bytes(src(name), bytes_of(std::string("s/") + name)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, MoveConfirm,
    ::testing::Values(MoveCase{"NoKeepsTheSources", {}, "n", false},
        MoveCase{"UpperCaseNo", {}, "N", false}, MoveCase{"YesDeletesThem", {}, "y", true},
        MoveCase{"UpperCaseYes", {}, "Y", true},
        MoveCase{"OtherPairsAreAskedAgain",
            {{"y", "x"}, {"n", "y"}, {"q", "\r"}, {"\r", "\r"}, {"N", " "}, {"Y", "\x1b"},
                // The arrow's scan code is the first key of the next pair.
                {"y", "\x1b[C", "\r"}},
            "n", false},
        MoveCase{"OtherPairsThenYes", {{"y", "n"}, {"\r", "y"}}, "y", true}),
    [](const auto& info) { return std::string(info.param.name); });

// One file matched by two patterns is selected once: one row, one copy,
// and one deletion.
TEST_F(Transfer, FileSelectedTwiceIsCopiedAndMovedOnce)
{
    ASSERT_NO_FATAL_FAILURE(make_file("s/DUP.BIN", 2500));
    ASSERT_NO_FATAL_FAILURE(reach_menu(drives("40x512"), {"s/*.BIN", "s/D*.BIN"}));
    EXPECT_NE(find_line(session->lines(), "     Already selected by specification 1: " + src("DUP.BIN")), -1)
        << session->screen_dump();
    EXPECT_NE(find_line(session->lines(), e2e::text::report(1, 1)), -1) << session->screen_dump();
    const std::vector<Row> rows{{"DUP.BIN           2500       5     1", pattern_path("s/*.BIN")}};
    EXPECT_EQ(last_menu(),
        joined(proposal(1, {'A', 40, 512}, rows, "***TOTALS: Size   2500, AllocatedUnits     5, NotAllocated    35"), menu(true)))
        << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(press_at_menu("m"));
    ASSERT_NO_FATAL_FAILURE(expect_waiting_after(text::move_prompt));
    ASSERT_NO_FATAL_FAILURE(keys("y\r"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_EQ(lines_from(prompt),
        (Lines{text::menu3 + " m", text::copying(src("DUP.BIN"), dst("DUP.BIN")), text::move_prompt + " y", "",
            text::all_allocated}))
        << session->screen_dump();
    EXPECT_TRUE(holds_bytes(dst("DUP.BIN"), bytes_of("s/DUP.BIN")));
    EXPECT_FALSE(fs::exists(src("DUP.BIN")));
    EXPECT_EQ(drive_names(), (std::set<std::string>{"DUP.BIN"}));
}

// A symbolic link of the destination's name is replaced; what it points to
// is never written.
struct LinkCase {
    const char* name;
    const char* target; // relative to the drive's directory
    const char* target_file; // in the test directory, or "" when the target is the source
    const char* absent; // a name the copy must not create, or ""
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkAtDestination : public Transfer, public ::testing::WithParamInterface<LinkCase> { };

TEST_P(LinkAtDestination, IsReplacedByTheCopy)
{
    const LinkCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(make_file("s/LINK.BIN", 2500));
    if (*c.target_file) {
        ASSERT_NO_FATAL_FAILURE(make_file(c.target_file, "the link's target\n"));
    }
    std::error_code ec;
    fs::create_symlink(c.target, dst("LINK.BIN"), ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_NO_FATAL_FAILURE(reach_menu(drives("40x512"), {"s/*.BIN"}));
    ASSERT_NO_FATAL_FAILURE(press_at_menu("w"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_EQ(lines_from(prompt),
        (Lines{text::menu3 + " w", text::copying(src("LINK.BIN"), dst("LINK.BIN")), "", text::all_allocated}));
    EXPECT_TRUE(is_regular(dst("LINK.BIN"))) << "the link is still there";
    EXPECT_TRUE(holds_bytes(dst("LINK.BIN"), bytes_of("s/LINK.BIN")));
    EXPECT_TRUE(holds_bytes(src("LINK.BIN"), bytes_of("s/LINK.BIN")));
    if (*c.target_file) {
        EXPECT_TRUE(holds_bytes(dir.path(c.target_file), "the link's target\n"));
    }
    if (*c.absent) {
        EXPECT_FALSE(dir.exists(c.absent)) << "written through the link";
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, LinkAtDestination,
    ::testing::Values(LinkCase{"ToAnotherFile", "../TARGET.TXT", "TARGET.TXT", ""},
        LinkCase{"ToTheSource", "../s/LINK.BIN", "", ""}, LinkCase{"Dangling", "../NOWHERE.TXT", "", "NOWHERE.TXT"}),
    [](const auto& info) { return std::string(info.param.name); });

// A copy that cannot be made safely: reported in one line, nothing at the
// destination changed, the source kept by a confirmed Move, and the file
// offered again for diskette 2 although the note said diskette 1 was the last.
class CopyFault;
struct FaultCase {
    const char* name;
    std::vector<std::string> patterns;
    std::function<void(CopyFault&)> before_start;  // makes GOOD.BIN and the faulty file
    std::function<void(CopyFault&)> at_menu;       // changes things after the selection
    std::function<Lines(const CopyFault&)> report; // the lines of the two files
    std::function<Row(const CopyFault&)> offered;  // the faulty file on diskette 2
    std::function<void(const CopyFault&)> check;   // the faulty file and its destination
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class CopyFault : public Transfer, public ::testing::WithParamInterface<FaultCase> {
public:
    using Transfer::bytes_of;
    using Transfer::dir;
    using Transfer::dst;
    using Transfer::make_file;
    using Transfer::pattern_path;
    using Transfer::src;
};

TEST_P(CopyFault, LosesNothingAndOffersTheFileAgain)
{
    const FaultCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(c.before_start(*this));
    ASSERT_NO_FATAL_FAILURE(reach_menu(drives("40x512", "40x512"), c.patterns));
    const Lines first = session->lines();
    ASSERT_EQ(first[first.size() - 4], text::last_note) << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(c.at_menu(*this));

    ASSERT_NO_FATAL_FAILURE(press_at_menu("m"));
    ASSERT_NO_FATAL_FAILURE(expect_waiting_after(text::move_prompt));
    ASSERT_NO_FATAL_FAILURE(keys("y\r"));
    Lines expected = joined({text::menu3 + " m"}, c.report(*this));
    expected = joined(expected, {text::move_prompt + " y", "", e2e::text::insert(2), e2e::text::press});
    EXPECT_EQ(lines_from(prompt), expected) << session->screen_dump();

    EXPECT_TRUE(holds_bytes(dst("GOOD.BIN"), bytes_of("s/GOOD.BIN")));
    EXPECT_FALSE(fs::exists(src("GOOD.BIN"))) << "a complete copy is moved";
    ASSERT_NO_FATAL_FAILURE(c.check(*this));
    for (const auto& name : drive_names())
        EXPECT_NE(name[0], '.') << "temporary file left: " << name;

    ASSERT_NO_FATAL_FAILURE(choose_drive("b"));
    EXPECT_EQ(last_menu(),
        joined(proposal(2, {'B', 40, 512}, {c.offered(*this)},
                   "***TOTALS: Size   2000, AllocatedUnits     4, NotAllocated    36"),
            menu(true)))
        << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(key("e"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_EQ(session->lines().back(), text::not_allocated(1));
}

void make_good_and_bad(CopyFault& t)
{
    t.make_file("s/GOOD.BIN", 3000);
    t.make_file("s/BAD.BIN", 2000);
}

Lines good_then_bad(const CopyFault& t, const std::string& why)
{
    return {text::copying(t.src("GOOD.BIN"), t.dst("GOOD.BIN")), text::copying(t.src("BAD.BIN"), t.dst("BAD.BIN")),
        text::reason(t.src("BAD.BIN"), why)};
}

Row bad_row(const CopyFault& t) { return {"BAD.BIN           2000       4     1", t.pattern_path("s/*.BIN")}; }

// The source holds what the test left in it, and nothing stands at its
// destination name.
void bad_kept_and_not_copied(const CopyFault& t, const std::string& bytes)
{
    EXPECT_TRUE(holds_bytes(t.src("BAD.BIN"), bytes));
    EXPECT_FALSE(fs::exists(t.dst("BAD.BIN")));
}

const std::vector<FaultCase> fault_cases = {
    {"SourceShrank", {"s/*.BIN"}, make_good_and_bad,
        [](CopyFault& t) { ASSERT_TRUE(t.dir.write_file("s/BAD.BIN", t.bytes_of("s/BAD.BIN").substr(0, 1000))); },
        [](const CopyFault& t) { return good_then_bad(t, "source is shorter than when it was selected"); }, bad_row,
        [](const CopyFault& t) { bad_kept_and_not_copied(t, t.bytes_of("s/BAD.BIN").substr(0, 1000)); }},
    {"SourceGrew", {"s/*.BIN"}, make_good_and_bad,
        [](CopyFault& t) { ASSERT_TRUE(t.dir.write_file("s/BAD.BIN", t.bytes_of("s/BAD.BIN") + "more")); },
        [](const CopyFault& t) { return good_then_bad(t, "source is longer than when it was selected"); }, bad_row,
        [](const CopyFault& t) { bad_kept_and_not_copied(t, t.bytes_of("s/BAD.BIN") + "more"); }},
    // The second file of the name would overwrite the first one's copy.
    {"SameNameTwice", {"s/*.BIN", "t/*.BIN"},
        [](CopyFault& t) {
            ASSERT_TRUE(t.dir.make_dir("t"));
            t.make_file("s/GOOD.BIN", 3000);
            t.make_file("t/GOOD.BIN", 2000);
        },
        [](CopyFault&) {},
        [](const CopyFault& t) {
            return Lines{text::copying(t.src("GOOD.BIN"), t.dst("GOOD.BIN")),
                text::reason(t.dst("GOOD.BIN"), "a file of this name was already copied")};
        },
        [](const CopyFault& t) { return Row{"GOOD.BIN          2000       4     2", t.pattern_path("t/*.BIN")}; },
        [](const CopyFault& t) { EXPECT_TRUE(holds_bytes(t.dir.path("t/GOOD.BIN"), t.bytes_of("t/GOOD.BIN"))); }},
    // A pattern in the drive's own directory.
    {"SourceIsItsDestination", {"s/*.BIN", "a/*.BIN"},
        [](CopyFault& t) {
            t.make_file("s/GOOD.BIN", 3000);
            t.make_file("a/SELF.BIN", 2000);
        },
        [](CopyFault&) {},
        [](const CopyFault& t) {
            return Lines{text::copying(t.src("GOOD.BIN"), t.dst("GOOD.BIN")),
                text::reason(t.dst("SELF.BIN"), "destination is the source itself")};
        },
        [](const CopyFault& t) { return Row{"SELF.BIN          2000       4     2", t.pattern_path("a/*.BIN")}; },
        [](const CopyFault& t) { EXPECT_TRUE(holds_bytes(t.dst("SELF.BIN"), t.bytes_of("a/SELF.BIN"))); }},
    {"DestinationIsADirectory", {"s/*.BIN"},
        [](CopyFault& t) {
            make_good_and_bad(t);
            ASSERT_TRUE(t.dir.make_dir("a/BAD.BIN"));
            ASSERT_TRUE(t.dir.write_file("a/BAD.BIN/INSIDE.TXT", "kept"));
        },
        [](CopyFault&) {},
        [](const CopyFault& t) {
            return Lines{text::copying(t.src("GOOD.BIN"), t.dst("GOOD.BIN")),
                text::reason(t.dst("BAD.BIN"), std::strerror(EISDIR))};
        },
        bad_row,
        [](const CopyFault& t) {
            EXPECT_TRUE(holds_bytes(t.src("BAD.BIN"), t.bytes_of("s/BAD.BIN")));
            EXPECT_TRUE(fs::is_directory(t.dst("BAD.BIN")));
            EXPECT_TRUE(holds_bytes(t.dst("BAD.BIN/INSIDE.TXT"), "kept"));
        }},
};

// A selected file that stands at another selected file's destination name
// (the drive's directory is also a source) is never replaced by it.
TEST_F(Transfer, SelectedFileAtTheDestinationNameIsNeverReplaced)
{
    make_file("a/X.BIN", 2000);
    make_file("s/X.BIN", 1000);
    ASSERT_NO_FATAL_FAILURE(reach_menu(drives("40x512", "40x512"), {"a/*.BIN", "s/*.BIN"}));
    ASSERT_NO_FATAL_FAILURE(press_at_menu("m"));
    // Nothing was copied, so there is no source to delete and no question.
    ASSERT_NO_FATAL_FAILURE(expect_waiting_after(e2e::text::press));
    EXPECT_EQ(lines_from(prompt),
        (Lines{text::menu3 + " m", text::reason(dst("X.BIN"), "destination is the source itself"),
            text::reason(dst("X.BIN"), "a file selected for copying stands there"), "", e2e::text::insert(2),
            e2e::text::press}))
        << session->screen_dump();
    EXPECT_TRUE(holds_bytes(dst("X.BIN"), bytes_of("a/X.BIN")));
    EXPECT_TRUE(holds_bytes(src("X.BIN"), bytes_of("s/X.BIN")));
}

// A write that fails part-way, as on a full diskette: reported, the file
// that stood at the name untouched, no temporary file left, and the file
// offered again for the next diskette.
TEST_F(Transfer, FailedWriteKeepsTheOldFileAndOffersItAgain)
{
    make_file("s/BIG.BIN", 5000);
    make_file("s/SMALL.BIN", 3000);
    ASSERT_TRUE(dir.write_file("a/BIG.BIN", "old contents"));
    PtyOptions o = drives("40x512", "40x512");
    o.file_size_limit = 4096;
    ASSERT_NO_FATAL_FAILURE(reach_menu(o, {"s/*.BIN"}));
    ASSERT_NO_FATAL_FAILURE(press_at_menu("w"));
    const Lines written = lines_from(prompt);
    ASSERT_GE(written.size(), 4u) << session->screen_dump();
    EXPECT_EQ(written[1], text::copying(src("BIG.BIN"), dst("BIG.BIN")));
    EXPECT_EQ(written[2], text::reason(dst("BIG.BIN"), std::strerror(EFBIG)));
    EXPECT_EQ(written[3], text::copying(src("SMALL.BIN"), dst("SMALL.BIN")));

    EXPECT_TRUE(holds_bytes(dst("BIG.BIN"), "old contents"));
    EXPECT_TRUE(holds_bytes(dst("SMALL.BIN"), bytes_of("s/SMALL.BIN")));
    for (const auto& name : drive_names())
        EXPECT_NE(name[0], '.') << "temporary file left: " << name;

    ASSERT_NO_FATAL_FAILURE(choose_drive("b"));
    EXPECT_EQ(last_menu(),
        joined(proposal(2, {'B', 40, 512}, {{"BIG.BIN           5000      10     1", pattern_path("s/*.BIN")}},
                   "***TOTALS: Size   5000, AllocatedUnits    10, NotAllocated    30"), menu(true)))
        << session->screen_dump();
}

INSTANTIATE_TEST_SUITE_P(Faults, CopyFault, ::testing::ValuesIn(fault_cases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace loop
} // namespace e2e
