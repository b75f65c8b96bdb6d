/*
 * Checks the path functions that work on text alone: normalising against a given current
 * directory, splitting at the last slash, merging, and matching wildcards. Most tests walk a table
 * of inputs and expected results, so a new case is usually one more row. Buffers are filled with a
 * marker before calls that may fail, to show that failure leaves them untouched. The size checks
 * sit right at the edge, one byte enough and one byte short.
 */
#include "os/paths.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "os/file_search.h"

namespace {

using os::kNameMax;
using os::kPathBytes;
using os::kPathMax;

// `cwd` is an argument here, so no case depends on where the test runs.
struct NormalizeCase {
    const char* cwd;
    const char* path;
    const char* expected; // null: normalisation fails
};

// Stepping above the root is a failure, not a stay at the root as in the kernel: from /home/u,
// "../.." gives "/" and one more ".." fails, even in the absolute "/../x". The current directory
// is cleaned like the path and must be absolute, but it plays no part when the path itself is
// absolute, so "relative" with "/abs" succeeds. Names such as "..." and "..y" are ordinary ones.
const NormalizeCase kNormalizeCases[] = {
    {"/home/u", "x", "/home/u/x"},
    {"/home/u", "src/*.c", "/home/u/src/*.c"},
    {"/home/u", "", "/home/u"},
    {"/home/u", ".", "/home/u"},
    {"/home/u", "./x/.", "/home/u/x"},
    {"/home/u", "a/./..", "/home/u"},
    {"/home/u", "a/b/./../.", "/home/u/a"},
    {"/home/u", "..", "/home"},
    {"/home/u", "../..", "/"},
    {"/home/u", "../../..", nullptr},
    {"/home/u", "a/../../../..", nullptr},
    {"/home/u", "a/../../..", "/"},
    {"/", "..", nullptr},
    {"/", ".", "/"},
    {"/a/b", "c/../../d", "/a/d"},
    {"/a/b", "x/y/../../z", "/a/b/z"},
    {"/home/u", "/a/./b/../c", "/a/c"},
    {"/home/u", "/../x", nullptr},
    {"/home/u", "/", "/"},
    {"/home/u", "//", "/"},
    {"/home/u", "a/", "/home/u/a"},
    {"/home/u", "/a/b///", "/a/b"},
    {"/home/u", "a//b///c", "/home/u/a/b/c"},
    {"//srv//data/", "x", "/srv/data/x"},
    {"/w/./v/../", "x", "/w/x"},
    {"/home/u", "...", "/home/u/..."},
    {"/home/u", ".x/..y", "/home/u/.x/..y"},
    {"relative", "x", nullptr},
    {"", "x", nullptr},
    {"relative", "/abs", "/abs"},
};

TEST(NormalizePath, ResolvesLexically)
{
    for (const NormalizeCase& c : kNormalizeCases) {
        char out[kPathBytes];
        std::strcpy(out, "untouched");
        const bool ok = os::normalize_path(out, sizeof out, c.cwd, c.path);
        if (c.expected == nullptr) {
            EXPECT_FALSE(ok) << c.cwd << " + " << c.path << " gave " << out;
            EXPECT_STREQ(out, "untouched") << c.cwd << " + " << c.path;
        } else {
            EXPECT_TRUE(ok) << c.cwd << " + " << c.path;
            EXPECT_STREQ(out, c.expected) << c.cwd << " + " << c.path;
        }
    }
}

TEST(NormalizePath, FailsWhenTheResultExceedsTheBuffer)
{
    struct {
        std::size_t out_size;
        bool fits;
    } const cases[] = {{6, true}, {5, false}, {1, false}, {0, false}};
    // "/ab/c" has 5 characters and needs a sixth byte for the terminator, so a size of 5 already
    // fails. Size 0 must fail without a single byte written.
    for (const auto& c : cases) {
        char out[8];
        std::strcpy(out, "same");
        EXPECT_EQ(os::normalize_path(out, c.out_size, "/ab", "c"), c.fits) << c.out_size;
        EXPECT_STREQ(out, c.fits ? "/ab/c" : "same") << c.out_size;
    }
    // The root keeps its slash, the one result that ends in one, and so needs two bytes with the
    // terminator.
    char root[2];
    EXPECT_TRUE(os::normalize_path(root, sizeof root, "/", "."));
    EXPECT_STREQ(root, "/");
    EXPECT_FALSE(os::normalize_path(root, 1, "/", "."));
}

TEST(NormalizePath, HoldsToThePathLimitWhateverTheBuffer)
{
    // Twice the size of a path buffer, so that the second call can fail only for the limit on
    // paths and not for want of room.
    static char out[2 * kPathBytes];
    // The slash and kPathMax - 1 letters make exactly kPathMax characters, the longest result
    // allowed.
    const std::string longest = "/" + std::string(kPathMax - 1, 'a');
    EXPECT_TRUE(os::normalize_path(out, sizeof out, "/", longest.c_str()));
    EXPECT_EQ(std::strlen(out), kPathMax);
    const std::string one_more = longest + "b";
    EXPECT_FALSE(os::normalize_path(out, sizeof out, "/", one_more.c_str()));
}

TEST(NormalizePath, ANameThatDotDotRemovesNeedsNoRoom)
{
    char out[kPathBytes];
    // The first name alone is twice the longest path, yet the ".." takes it away again. The limit
    // therefore applies to what remains, "/w/x", and not to a stage on the way.
    const std::string path = std::string(2 * kPathMax, 'a') + "/../x";
    ASSERT_TRUE(os::normalize_path(out, sizeof out, "/w", path.c_str()));
    EXPECT_STREQ(out, "/w/x");
}

struct SplitCase {
    const char* path;
    const char* dir;
    const char* name;
};

// The directory keeps its slashes, so directory and name put together give back the path: "a//b"
// becomes "a//" and "b". Without a slash the directory is empty, and with one at the end the name
// is.
const SplitCase kSplitCases[] = {
    {"/a/b/c.txt", "/a/b/", "c.txt"}, {"c.txt", "", "c.txt"}, {"/x", "/", "x"},
    {"/", "/", ""},                   {"a/b/", "a/b/", ""},    {"", "", ""},
    {"a//b", "a//", "b"},             {"d/*.[ch]", "d/", "*.[ch]"},
};

TEST(SplitPath, CutsAtTheLastSlash)
{
    for (const SplitCase& c : kSplitCases) {
        char dir[kPathBytes];
        char name[os::kNameBytes];
        os::split_path(c.path, dir, name);
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
    }
}

// Uses the same table, so dir_length and split_path cannot come to disagree: "/a/b/c.txt" has its
// last slash at index 4 and the length is 5.
TEST(SplitPath, DirLengthEndsBehindTheLastSlash)
{
    for (const SplitCase& c : kSplitCases)
        EXPECT_EQ(os::dir_length(c.path), std::strlen(c.dir)) << c.path;
}

TEST(SplitPath, CutsALongerNameAndDirectory)
{
    char dir[kPathBytes];
    char name[os::kNameBytes];
    // Ten bytes too long: split_path reports nothing, and the name comes back as its first
    // kNameMax bytes.
    const std::string long_name = "d/" + std::string(kNameMax + 10, 'n');
    os::split_path(long_name.c_str(), dir, name);
    EXPECT_STREQ(dir, "d/");
    EXPECT_EQ(std::string(name), std::string(kNameMax, 'n'));

    // A cut directory loses its end, the slash included, so it can no longer be put together with
    // the name to give the path.
    const std::string long_dir = std::string(kPathMax + 10, 'p') + "/x";
    os::split_path(long_dir.c_str(), dir, name);
    EXPECT_EQ(std::string(dir), std::string(kPathMax, 'p'));
    EXPECT_STREQ(name, "x");
}

struct MergeCase {
    const char* dir;
    const char* name;
    const char* expected;
};

// An empty directory gets no slash, otherwise "c" would turn into "/c" at the root. An empty name
// after "/a" still gets one and gives "/a/".
const MergeCase kMergeCases[] = {
    {"/a/b", "c", "/a/b/c"}, {"/a/b/", "c", "/a/b/c"}, {"", "c", "c"},
    {"/", "c", "/c"},        {"/a", "", "/a/"},        {"", "", ""},
};

TEST(MergePath, AddsASlashOnlyWhereNeeded)
{
    for (const MergeCase& c : kMergeCases) {
        char out[kPathBytes];
        ASSERT_TRUE(os::merge_path(out, sizeof out, c.dir, c.name)) << c.dir << " + " << c.name;
        EXPECT_STREQ(out, c.expected) << c.dir << " + " << c.name;
    }
}

TEST(MergePath, FailsUntouchedWhenTooLong)
{
    struct {
        std::size_t out_size;
        bool fits;
    } const cases[] = {{7, true}, {6, false}, {0, false}};
    // "/ab/cd" has 6 characters and takes 7 bytes with the terminator, the added slash counted.
    for (const auto& c : cases) {
        char out[8];
        std::strcpy(out, "same");
        EXPECT_EQ(os::merge_path(out, c.out_size, "/ab", "cd"), c.fits) << c.out_size;
        EXPECT_STREQ(out, c.fits ? "/ab/cd" : "same") << c.out_size;
    }
}

struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

const MatchCase kMatchCases[] = {
    {"*", "abc", true},
    {"*", "", true},
    {"", "", true},
    {"", "a", false},
    {"abc", "abc", true},
    {"abc", "ABC", false},
    {"a*", "abc", true},
    {"a*", "ba", false},
    {"*c", "abc", true},
    {"*c", "abca", false},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"?", "", false},
    {"??", "a", false},
    {"*.txt", "a.txt", true},
    {"*.txt", "a.txt.bak", false},
    {"*.*", "readme", false},
    {"*.*", "a.b", true},
    {"**", "x", true},
    {"*a*b*", "xxaxxbxx", true},
    {"*a*b", "ab_a_b_", false},
    {"a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    {"[ab]", "a", false},
    {"[ab]", "[ab]", true},
    {"[!a]", "b", false},
    {"a\\*", "a\\x", true},
    {"a\\?", "a?", false},
    {"\\", "\\", true},
    {"\xc3\xa9*", "\xc3\xa9t\xc3\xa9", true},
    {"?", "\xc3\xa9", false},
    {"??", "\xc3\xa9", true},
};

TEST(WildcardMatch, OnlyStarAndQuestionMarkAreWild)
{
    for (const MatchCase& c : kMatchCases)
        EXPECT_EQ(os::wildcard_match(c.pattern, c.name), c.matches)
            << "'" << c.pattern << "' against '" << c.name << "'";
}

} // namespace
