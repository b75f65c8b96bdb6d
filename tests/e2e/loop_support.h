// The diskette loop seen from the terminal: the texts of the listings, the
// menu and the transfer, byte checks of copied files, and a fixture that
// selects files and stops at the first menu.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/dialogue.h"
#include "tests/support/temp_dir.h"

namespace e2e {
namespace loop {

using Lines = std::vector<std::string>;

// Screen lines lose their trailing blanks; so do these.
inline std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

namespace text {
inline const std::string menu1 = "To Write files, Move them, reView proposal, eXclude files, list/Recall them,";
inline const std::string menu2 = "get Next proposal, accept/Continue with next diskette, or End the program";
inline const std::string menu3 = "press 'w', 'm', 'v', 'x', 'r', 'n', 'c', or 'e', respectively:";
inline const std::string last_note = "If accepted, this will be the last diskette.";
inline const std::string all_allocated = "All files have been allocated.";
inline std::string not_allocated(int files) { return std::to_string(files) + " files have not been allocated."; }
inline std::string no_more(int diskette)
{
    return "   No more collections for diskette #" + std::to_string(diskette) + ". Minimum collection follows.";
}
inline const std::string header = "FID SourceFName       Size  AllocUnits Source#=Specification";
inline const std::string no_write = "   No files to Write";
inline const std::string no_move = "   No files to Move";
inline const std::string no_exclude = "   No files to eXclude";
inline const std::string no_recall = "   No files to Recall";
inline const std::string excluded = "Excluded files:";
inline const std::string exclude_prompt = "Enter identifiers (FIDs, see above) of files to be eXcluded:";
inline const std::string recall_prompt = "Enter identifiers (FIDs, see above) of files to be Recalled:";
inline const std::string input_retry = "   Cannot open input file. Retry? (y/n)";
inline const std::string output_retry = "   Cannot open output file. Retry? (y/n)";
inline const std::string move_prompt = "   All source files just copied will be deleted. Do you want this? (y/n)";
inline std::string copying(const std::string& from, const std::string& to) { return "Copying " + from + " to " + to; }
inline std::string reason(const std::string& path, const std::string& why) { return "   " + path + ": " + why; }
} // namespace text

// The column where the cursor waits after a prompt that ends in one blank
// (the texts above are without it).
inline int end_col(const std::string& prompt) { return static_cast<int>(prompt.size()) + 2; }
constexpr int kMenuEndCol = 64;

// One row of a listing without its FID: the columns from the name to the
// source number as the screen shows them, and the full path of the pattern
// that found the file, which stands behind the '='.
struct Row {
    std::string columns;
    std::string pattern;
};

inline std::string row_text(int fid, const Row& r)
{
    const std::string number = std::to_string(fid);
    const std::string fid_column = std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number + " ";
    return trimmed(fid_column + r.columns + "=" + r.pattern);
}

struct Geometry {
    char drive;
    int free_units;
    int unit_bytes;
};

inline std::string where(const Geometry& g)
{
    return "   (in " + std::string(1, g.drive) + ":, " + std::to_string(g.free_units) + " AllocUnits, " +
        std::to_string(g.unit_bytes) + " bytes in each)";
}

// The heading lines, the rows with FIDs from 1, then the totals line.
inline Lines listing(Lines out, const std::vector<Row>& rows, const std::string& totals)
{
    for (std::size_t k = 0; k < rows.size(); ++k)
        out.push_back(row_text(static_cast<int>(k) + 1, rows[k]));
    out.push_back(totals);
    return out;
}

// The proposal listing of diskette `d`, from its first line to its totals.
inline Lines proposal(int d, const Geometry& g, const std::vector<Row>& rows, const std::string& totals)
{
    return listing({"***Proposed For Destination Diskette #" + std::to_string(d) + ":", where(g), text::header},
        rows, totals);
}

inline Lines too_big(int d, const Geometry& g, const std::vector<Row>& rows, const std::string& totals)
{
    return listing({"***ALL Remaining Files Are Too Big For Destination Diskette #" + std::to_string(d) + ":",
                       where(g), text::header},
        rows, totals);
}

inline Lines excluded_listing(const std::vector<Row>& rows, const std::string& totals)
{
    return listing({text::excluded, text::header}, rows, totals);
}

// The totals of an empty proposal on `free_units` units.
inline const std::string empty_totals_4 = "***TOTALS: Size      0, AllocatedUnits     0, NotAllocated     4";
inline const std::string empty_totals_40 = "***TOTALS: Size      0, AllocatedUnits     0, NotAllocated    40";

// What follows a proposal listing: a blank line, the note when it is due,
// and the three menu lines.
inline Lines menu(bool last_note)
{
    Lines out{""};
    if (last_note)
        out.push_back(text::last_note);
    out.push_back(text::menu1);
    out.push_back(text::menu2);
    out.push_back(text::menu3);
    return out;
}

inline Lines joined(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
template <typename... More>
Lines joined(Lines a, const Lines& b, const More&... more)
{
    return joined(joined(std::move(a), b), more...);
}

// As cmp: equal sizes and bytes, else where they first differ.
inline ::testing::AssertionResult holds_bytes(const std::string& path, const std::string& expected)
{
    std::string got;
    if (!testing_support::read_file(path, &got))
        return ::testing::AssertionFailure() << path << " cannot be read";
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    if (at == got.size() && at == expected.size())
        return ::testing::AssertionSuccess();
    if (at == got.size() || at == expected.size())
        return ::testing::AssertionFailure()
            << path << ": " << got.size() << " bytes, expected " << expected.size() << " (equal up to there)";
    return ::testing::AssertionFailure() << path << " differs at byte " << at;
}

inline bool is_regular(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

// The first index at or after `from` of a line equal to `line`, or -1.
inline int find_line(const Lines& lines, const std::string& line, int from = 0)
{
    for (int i = from < 0 ? 0 : from; i < static_cast<int>(lines.size()); ++i) {
        if (lines[static_cast<std::size_t>(i)] == line)
            return i;
    }
    return -1;
}

inline int count_lines(const Lines& lines, const std::string& line)
{
    int count = 0;
    for (const auto& l : lines)
        count += l == line ? 1 : 0;
    return count;
}

// The program in a directory holding the source folder `s` and the drive
// folders `a` and `b`, virtual diskettes of the formats given.
class Loop : public Dialogue {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().empty());
        ASSERT_TRUE(dir.make_dir("a"));
        ASSERT_TRUE(dir.make_dir("b"));
        ASSERT_TRUE(dir.make_dir("s"));
    }

    PtyOptions drives(const std::string& format_a, const std::string& format_b = "9x512") const
    {
        PtyOptions o = options();
        o.env = {{"ZEB_DRIVE_A", "a"}, {"ZEB_FORMAT_A", format_a}, {"ZEB_DRIVE_B", "b"},
            {"ZEB_FORMAT_B", format_b}};
        return o;
    }

    // Writes `bytes` as dir/name and remembers them for checks.
    void make_file(const std::string& name, const std::string& bytes)
    {
        ASSERT_TRUE(dir.write_file(name, bytes)) << name;
        contents.emplace_back(name, bytes);
    }
    void make_file(const std::string& name, std::size_t size)
    {
        make_file(name, testing_support::pattern_bytes(size, static_cast<unsigned>(contents.size()) + 1));
    }
    const std::string& bytes_of(const std::string& name) const
    {
        for (const auto& c : contents) {
            if (c.first == name)
                return c.second;
        }
        static const std::string none;
        ADD_FAILURE() << name << " was not made by the test";
        return none;
    }

    // The full path that the listings show for a typed pattern.
    std::string pattern_path(const std::string& typed) const { return dir.path(typed); }

    // Types the patterns, answers the question after each, chooses
    // the drive and waits at the first menu.
    void reach_menu(const PtyOptions& o, const std::vector<std::string>& patterns, const std::string& drive = "a")
    {
        ASSERT_NO_FATAL_FAILURE(start(o));
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            ASSERT_NO_FATAL_FAILURE(enter(patterns[i]));
            ASSERT_NO_FATAL_FAILURE(key(i + 1 < patterns.size() ? "y" : "n"));
        }
        ASSERT_NO_FATAL_FAILURE(choose_drive(drive));
    }

    // Each byte a key of its own.
    void keys(const std::string& bytes) { ASSERT_TRUE(session->type(bytes)) << session->screen_dump(); }

    // At a drive prompt: press the key and wait at the menu.
    void choose_drive(const std::string& drive)
    {
        ASSERT_EQ(session->row_trimmed(session->cursor_row()), e2e::text::press) << session->screen_dump();
        ASSERT_NO_FATAL_FAILURE(key(drive));
        ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    }

    // The cursor waits right after the menu's prompt, on the last line.
    void expect_at_menu() const
    {
        ASSERT_FALSE(session->has_exited()) << session->screen_dump();
        EXPECT_EQ(session->lines().back(), text::menu3) << session->screen_dump();
        EXPECT_EQ(session->row_trimmed(session->cursor_row()), text::menu3) << session->screen_dump();
        EXPECT_EQ(session->cursor_col(), kMenuEndCol) << session->screen_dump();
    }

    // The lines from the last one that begins with `start` to the end.
    Lines tail_from(const std::string& start) const
    {
        const Lines all = session->lines();
        for (int i = static_cast<int>(all.size()) - 1; i >= 0; --i) {
            if (all[static_cast<std::size_t>(i)].rfind(start, 0) == 0)
                return Lines(all.begin() + i, all.end());
        }
        return {};
    }

    // The last proposal listing and the menu below it, to the prompt.
    Lines last_menu() const { return tail_from("***Proposed For Destination Diskette #"); }

    // The lines from the one at `index` of lines() to the end.
    Lines lines_from(int index) const
    {
        const Lines all = session->lines();
        if (index < 0 || index >= static_cast<int>(all.size()))
            return {};
        return Lines(all.begin() + index, all.end());
    }
    // The index of the last line: the prompt line, while a prompt waits.
    int last_index() const { return static_cast<int>(session->lines().size()) - 1; }

    // Until the program has ended with status `code`.
    void expect_exit(int code)
    {
        ASSERT_TRUE(session->wait_exit()) << session->screen_dump();
        EXPECT_TRUE(session->exit_status().exited_with(code))
            << "code " << session->exit_status().code << ", signal " << session->exit_status().signal << "\n"
            << session->screen_dump();
    }

    std::vector<std::pair<std::string, std::string>> contents;
};

} // namespace loop
} // namespace e2e
