// The collection of the specifications' files: each file once, whichever
// specification or name finds it again, in the dialogue and in the word
// list of an unattended run.
#include "sources/selection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "os/paths.h"
#include "sources/fill_array.h"
#include "tests/support/fake_console.h"
#include "tests/support/run_state_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Records what select_words reports as plain strings, in call order, so that a test compares whole
// vectors and a missing, extra or reordered note fails.
class KeptNotes : public sources::WordNotes {
public:
    void already_selected(const model::RunState& rs, const char* path, int row) override
    {
        // The row's sourcePa counts specifications from 0 while the notes count from 1, so a file
        // held by the first one reads "by 1".
        held.push_back(std::string(path) + " by " + std::to_string(rs.sourcePa[row] + 1));
    }
    void adds_nothing(const char* word, bool has_matched) override
    {
        nothing.push_back(std::string(word) + (has_matched ? " held" : ""));
    }
    std::vector<std::string> held;
    std::vector<std::string> nothing;
};

struct DuplicateCase {
    const char* name;
    std::vector<std::string> specs;  // relative to the test's directory
    std::string selected;            // the names of the table, in size order
    std::vector<std::string> held;   // the notes, paths relative to the directory
    std::vector<std::string> nothing;
};

// Found by GoogleTest through argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const DuplicateCase& c, std::ostream* os) { *os << c.name; }

// GoogleTest builds a new fixture for each case, so each one starts from its own directory holding
// the same files.
class Duplicates : public ::testing::TestWithParam<DuplicateCase> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().empty());
        ASSERT_TRUE(dir.make_dir("s"));
        ASSERT_TRUE(dir.write_file("s/A.TXT", 300));
        ASSERT_TRUE(dir.write_file("s/B.TXT", 200));
        ASSERT_TRUE(dir.write_file("s/C.DAT", 100));
        std::error_code ec;
        // A hard link is a second name for the same inode, so HARD.TXT must count as A.TXT
        // although the paths differ.
        fs::create_hard_link(dir.path("s/A.TXT"), dir.path("s/HARD.TXT"), ec);
        ASSERT_FALSE(ec);
        // A relative link target is resolved from the link's own directory, so "B.TXT" here
        // reaches s/B.TXT.
        fs::create_symlink("B.TXT", dir.path("s/LINK.TXT"), ec);
        ASSERT_FALSE(ec);
        ASSERT_TRUE(dir.make_dir("t"));
        ASSERT_TRUE(dir.write_file("t/A.TXT", 300)); // the same name, another file
    }
    TempDir dir;
};

TEST_P(Duplicates, EachFileIsSelectedOnce)
{
    const DuplicateCase& c = GetParam();
    std::vector<std::string> words;
    for (const std::string& spec : c.specs)
        words.push_back(dir.path(spec));
    // The pointers borrow from words, so they are taken only once it is complete: a later
    // push_back could move the strings and leave them dangling.
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    model::RunState& rs = testing_support::fresh_run_state();
    KeptNotes notes;
    const sources::WordsSelected got = sources::select_words(rs, argv.data(), static_cast<int>(argv.size()), notes);
    // Stops here on a failure, since the table and notes compared below mean something only after
    // a successful selection.
    ASSERT_EQ(got.result, sources::WordsSelected::ok);
    std::string names;
    for (int i = 0; i < rs.n; ++i)
        names += std::string(names.empty() ? "" : " ") + rs.f_name[i];
    EXPECT_EQ(names, c.selected);
    std::vector<std::string> held;
    // The expected notes start with a relative path, so prefixing the directory gives the full
    // path and leaves a tail such as " by 1" in place.
    for (const std::string& h : c.held)
        held.push_back(dir.path(h));
    EXPECT_EQ(notes.held, held);
    std::vector<std::string> nothing;
    for (const std::string& n : c.nothing)
        nothing.push_back(dir.path(n));
    EXPECT_EQ(notes.nothing, nothing);
    // The list of recorded identities must grow in step with the table: a file held already adds
    // to neither.
    EXPECT_EQ(rs.copies.selected_count, rs.n);
}

INSTANTIATE_TEST_SUITE_P(
    Specs, Duplicates,
    ::testing::Values(
        DuplicateCase{"Overlapping", {"s/*.TXT", "s/A*"}, "A.TXT B.TXT",
                      {"s/HARD.TXT by 1", "s/LINK.TXT by 1", "s/A.TXT by 1"}, {"s/A* held"}},
        DuplicateCase{"OverlappingThenMore", {"s/A*", "s/*"}, "A.TXT B.TXT C.DAT",
                      {"s/A.TXT by 1", "s/HARD.TXT by 1", "s/LINK.TXT by 2"}, {}},
        DuplicateCase{"TheSameTwice", {"s/*.DAT", "s/*.DAT"}, "C.DAT", {"s/C.DAT by 1"}, {"s/*.DAT held"}},
        DuplicateCase{"AHardLinkInTheSameSpecification", {"s/*A*.TXT"}, "A.TXT", {"s/HARD.TXT by 1"}, {}},
        DuplicateCase{"ASymbolicLinkToASelectedFile", {"s/B.TXT", "s/LINK.TXT"}, "B.TXT", {"s/LINK.TXT by 1"},
                      {"s/LINK.TXT held"}},
        DuplicateCase{"TheSameNameInAnotherFolderIsAnotherFile", {"s/A.TXT", "t/A.TXT"}, "A.TXT A.TXT", {}, {}},
        DuplicateCase{"NoMatchTakesNoNumber", {"s/*.XYZ", "s/C.DAT", "s/*.DAT"}, "C.DAT", {"s/C.DAT by 1"},
                      {"s/*.XYZ", "s/*.DAT held"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The words that fail: the run's table has room for 1000 files and 1000
// specifications.
TEST(SelectWords, NoFullPathNamesTheWord)
{
    model::RunState& rs = testing_support::fresh_run_state();
    KeptNotes notes;
    // The first ".." returns from /a to the root and the second has nothing left to climb to. The
    // result's word is an index from 0, so 0 blames this path and not "/x".
    const char* words[] = {"/a/../..", "/x"};
    const sources::WordsSelected got = sources::select_words(rs, words, 2, notes);
    EXPECT_EQ(got.result, sources::WordsSelected::no_full_path);
    EXPECT_EQ(got.word, 0);
}

TEST(SelectWords, MoreThan1000FilesFail)
{
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // Either pattern alone fits with its 600 files, but together they make 1200, so the limit is
    // crossed within the second word, index 1.
    for (int i = 0; i < 600; ++i) {
        ASSERT_TRUE(dir.write_file("a" + std::to_string(i), ""));
        ASSERT_TRUE(dir.write_file("b" + std::to_string(i), ""));
    }
    model::RunState& rs = testing_support::fresh_run_state();
    KeptNotes notes;
    const std::string a = dir.path("a*");
    const std::string b = dir.path("b*");
    const char* words[] = {a.c_str(), b.c_str()};
    const sources::WordsSelected got = sources::select_words(rs, words, 2, notes);
    EXPECT_EQ(got.result, sources::WordsSelected::too_many_files);
    EXPECT_EQ(got.word, 1);
}

TEST(SelectWords, ThousandSpecificationsFitAndOneMoreFails)
{
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::vector<std::string> words;
    for (int i = 0; i < 1001; ++i) {
        const std::string name = "f" + std::to_string(i);
        // Sizes cycle from 0 to 6, so many files share one; equal size must not make two files
        // count as the same.
        ASSERT_TRUE(dir.write_file(name, static_cast<std::size_t>(i % 7)));
        words.push_back(dir.path(name));
    }
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    model::RunState& rs = testing_support::fresh_run_state();
    KeptNotes notes;
    sources::WordsSelected got = sources::select_words(rs, argv.data(), 1000, notes);
    ASSERT_EQ(got.result, sources::WordsSelected::ok);
    EXPECT_EQ(rs.n, 1000);
    EXPECT_STREQ(rs.paths[999], words[999].c_str());
    // Starts from a fresh state, as the first call filled the table. The last word would exceed
    // the file limit as well, and the expected result shows that the specification limit is the
    // one reported, at index 1000.
    got = sources::select_words(testing_support::fresh_run_state(), argv.data(), 1001, notes);
    EXPECT_EQ(got.result, sources::WordsSelected::too_many_specifications);
    EXPECT_EQ(got.word, 1000);
}

// The dialogue names the file found again and the specification holding
// it; a specification whose files were all held already takes no number.
TEST(FillArray, AFileMatchedAgainIsNamedAndNotSelected)
{
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(dir.write_file("A.TXT", 300));
    ASSERT_TRUE(dir.write_file("B.TXT", 200));
    model::RunState& rs = testing_support::fresh_run_state();
    // The script must be installed before FillArray reads a key. In it \r ends each specification
    // and the y or n after it answers whether more follow.
    testing_support::FakeConsole console(dir / "*.TXT" + "\ry" + dir / "A.TXT" + "\ry" + dir / "B*" + "\rn");
    ASSERT_EQ(sources::FillArray(rs), 2);
    const std::string text = console.text();
    // The prompt stays at 2 for both later specifications because neither added a file, and the
    // closing line counts one source. Line breaks are bare \n, as text() drops the CR of each CR
    // LF.
    const std::string expected = "\n1 -> Specify files to consider: \n     More files to consider? (y/n) y"
                                 "\n2 -> Specify files to consider: \n     Already selected by specification 1: " +
                                 dir.path("A.TXT") +
                                 "\n     More files to consider? (y/n) y"
                                 "\n2 -> Specify files to consider: \n     Already selected by specification 1: " +
                                 dir.path("B.TXT") + "\n     More files to consider? (y/n) n\n     2 files in 1 sources\n";
    EXPECT_EQ(text, expected);
}

} // namespace
