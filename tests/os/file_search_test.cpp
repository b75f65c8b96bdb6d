/*
 * Runs os::findfirst, os::findnext and os::fullpath against real files, directories, links and
 * FIFOs made afresh for each test. A test builds its tree under `root_`, and the static search()
 * drives one record from findfirst through findnext until a non-zero result, giving name and size
 * pairs in the order delivered. Expected lists are literal, so order counts as much as content.
 * Several tests change the current directory, which belongs to the whole process; the fixture
 * therefore saves it first and puts it back in TearDown.
 */
#include "os/file_search.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h> // mkfifo: no portable way to make a FIFO

#include "os/paths.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using Found = std::vector<std::pair<std::string, std::uint64_t>>;

// A fresh temporary directory as `root_`, and the current directory as it
// was afterwards.
class FileSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before anything can fail: TearDown runs even after a fatal failure in SetUp and
        // needs a directory to go back to.
        saved_cwd_ = fs::current_path();
        ASSERT_FALSE(scratch_.path().empty()) << std::strerror(errno);
        // Links in the temporary path are resolved here, because the system reports the current
        // directory without them and the fullpath cases compare whole strings with `root_`.
        root_ = fs::canonical(scratch_.path());
    }

    // Runs before the members are destroyed, so the process has left the temporary directory by
    // the time `scratch_` goes.
    void TearDown() override { fs::current_path(saved_cwd_); }

    // A failed assertion returns from this helper only; the calling test goes on with the file
    // missing or short.
    static void write_file(const fs::path& path, std::size_t bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(bytes, 'x');
        ASSERT_TRUE(out.good()) << path;
    }

    static Found search(const std::string& spec)
    {
        Found found;
        // The record carries the search from one call to the next, so findnext must get the very
        // one findfirst filled.
        os::ffblk rec{};
        for (int rc = os::findfirst(spec.c_str(), &rec); rc == 0; rc = os::findnext(&rec))
            found.emplace_back(rec.ff_name, rec.ff_fsize);
        return found;
    }

    std::string in_root(const std::string& name) const { return (root_ / name).string(); }

    fs::path saved_cwd_;
    testing_support::TempDir scratch_;
    fs::path root_;
};

TEST_F(FileSearchTest, SearchFindsOrdinaryFilesInByteOrder)
{
    write_file(root_ / "b", 2);
    write_file(root_ / "a", 1);
    write_file(root_ / "B", 3);
    write_file(root_ / "a.txt", 4);
    write_file(root_ / "_x", 0);
    write_file(root_ / "~z", 6);
    write_file(root_ / "\xc3\xa9", 5);
    write_file(root_ / ".hidden", 7);
    fs::create_directory(root_ / "adir");
    write_file(root_ / "adir" / "inner", 8);
    ASSERT_EQ(mkfifo(in_root("afifo").c_str(), 0600), 0) << std::strerror(errno);
    // The first argument is the target, the second the link. A link counts as what it leads to:
    // `alink` is expected with the 4 bytes of a.txt, while the broken link, the link to a
    // directory and the link with a leading dot are left out.
    fs::create_symlink(root_ / "nowhere", root_ / "alink_broken");
    fs::create_symlink(root_ / "a.txt", root_ / "alink");
    fs::create_symlink(root_ / "adir", root_ / "dlink");
    fs::create_symlink(root_ / "a", root_ / ".hidden_link");

    // Bytes compare as unsigned values: B (0x42), _ (0x5f), a (0x61), ~ (0x7e), then 0xc3.
    // Compared as signed ones, the last name would come first. "a" stands before "a.txt" as its
    // prefix.
    const Found expected = {{"B", 3}, {"_x", 0}, {"a", 1}, {"a.txt", 4}, {"alink", 4},
                            {"b", 2}, {"~z", 6}, {"\xc3\xa9", 5}};
    EXPECT_EQ(search(in_root("*")), expected);

    fs::current_path(root_);
    EXPECT_EQ(search("*"), expected) << "a pattern without '/' searches the current directory";
    EXPECT_EQ(search("./*"), expected);
}

TEST_F(FileSearchTest, SearchMatchesOnlyStarAndQuestionMark)
{
    for (const char* name : {"[ab]", "a", "b", "a.c", "a.h", "ab.c", "a\\b", ".a.c"})
        write_file(root_ / name, 1);
    struct {
        const char* pattern;
        // In byte order as well: "a.c" (0x2e after the a) comes before "a\b" (0x5c) and that
        // before "ab.c" (0x62). Brackets and the backslash stand for themselves, case counts, and
        // ".*" finds nothing although .a.c is there. The empty pattern leaves a spec that ends in
        // a slash.
        std::vector<std::string> names;
    } const cases[] = {
        {"[ab]", {"[ab]"}},
        {"?", {"a", "b"}},
        {"a*", {"a", "a.c", "a.h", "a\\b", "ab.c"}},
        {"*.c", {"a.c", "ab.c"}},
        {"a.?", {"a.c", "a.h"}},
        {"a\\b", {"a\\b"}},
        {"A*", {}},
        {".*", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (const auto& [name, size] : search(in_root(c.pattern)))
            names.push_back(name);
        EXPECT_EQ(names, c.names) << c.pattern;
    }
}

// A pattern longer than any name is matched whole, never cut to a name's
// length: the stars can still match and the tail still decides.
TEST_F(FileSearchTest, SearchMatchesAPatternLongerThanAName)
{
    for (const char* name : {"a.txt", "a.txu"})
        write_file(root_ / name, 1);
    // With "a.txt" behind them the pattern is five bytes over kNameMax. Cut to that length it
    // would be stars alone and would match a.txu too.
    const std::string stars(os::kNameMax, '*');
    std::vector<std::string> names;
    for (const auto& [name, size] : search(in_root(stars + "a.txt")))
        names.push_back(name);
    EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
}

TEST_F(FileSearchTest, SearchOfAMissingOrFalseDirectoryFindsNothing)
{
    write_file(root_ / "file", 1);
    fs::create_directory(root_ / "adir");
    write_file(root_ / "adir" / "inner", 1);
    // In turn: a directory that does not exist, a regular file used as one, a directory named
    // itself, a directory with an empty pattern, and a plain missing name.
    for (const char* spec : {"nosuch/*", "file/*", "adir", "adir/", "nosuch"}) {
        os::ffblk rec{};
        EXPECT_NE(os::findfirst(in_root(spec).c_str(), &rec), 0) << spec;
    }
    os::ffblk rec{};
    ASSERT_EQ(os::findfirst(in_root("adir/*").c_str(), &rec), 0);
    EXPECT_STREQ(rec.ff_name, "inner");
    EXPECT_NE(os::findnext(&rec), 0);
    EXPECT_NE(os::findnext(&rec), 0) << "the end stays the end";
}

TEST_F(FileSearchTest, SearchDeliversTheFirstMatchesInByteOrderWhenThereAreMore)
{
    // Files are made from the highest number down, so creation order is the reverse of the
    // expected one and cannot pass for sorting. Four digits make byte order agree with number
    // order, f0009 before f0010. The size i % 3 ties each name to its own file: f0004 has 1 byte.
    const int files = os::kMaxMatches + 99;
    for (int i = files - 1; i >= 0; --i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%04d", i);
        write_file(root_ / name, static_cast<std::size_t>(i % 3));
    }
    const Found found = search(in_root("f*"));
    ASSERT_EQ(found.size(), static_cast<std::size_t>(os::kMaxMatches));
    for (int i = 0; i < os::kMaxMatches; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%04d", i);
        EXPECT_EQ(found[static_cast<std::size_t>(i)], std::make_pair(std::string(name), std::uint64_t(i % 3)));
    }
}

TEST_F(FileSearchTest, FullPathResolvesAgainstTheCurrentDirectory)
{
    fs::current_path(root_);
    const std::string base = root_.filename().string();
    const std::string r = root_.string();
    // Neither `sub` nor any of the targets is created under `root_`, so the results come from the
    // text of the path and not from looking the names up. A slash at the end is dropped.
    const std::pair<std::string, std::string> cases[] = {
        {"x", r + "/x"},
        {".", r},
        {"./sub/../y/", r + "/y"},
        {"../" + base + "/z", r + "/z"},
        {"/abs/../b", "/b"},
    };
    for (const auto& [path, expected] : cases) {
        char out[os::kPathBytes];
        ASSERT_TRUE(os::fullpath(out, path.c_str(), sizeof out)) << path;
        EXPECT_EQ(std::string(out), expected) << path;
    }
}

TEST_F(FileSearchTest, FullPathFailsWithoutACurrentDirectory)
{
    fs::create_directory(root_ / "gone");
    // The process stays inside a directory that is then removed, which leaves it without a current
    // directory to ask for. TearDown leads it out again.
    fs::current_path(root_ / "gone");
    fs::remove(root_ / "gone");
    // The preset text shows that a failing call leaves the caller's buffer as it was.
    char out[os::kPathBytes] = "untouched";
    EXPECT_FALSE(os::fullpath(out, "x", sizeof out));
    EXPECT_STREQ(out, "untouched");
    EXPECT_TRUE(os::fullpath(out, "/a/b", sizeof out)) << "an absolute path needs no current directory";
    EXPECT_STREQ(out, "/a/b");
}

} // namespace
