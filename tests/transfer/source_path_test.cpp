/*
 * Checks the arithmetic that decides which files a transfer touches, under which paths and in what
 * chunk size. The run-state tests start from a fresh state, fill in specifications, files and a
 * chosen combination, then compare what the transfer functions derive from them. The path joining
 * and chunk size tests need no run state. Tables of cases drive the parameterised tests, while
 * length limits and chunk sizes are checked directly.
 */
#include "transfer/source_path.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/disk.h"
#include "platform/paths.h"
#include "tests/support/run_state_fixture.h"
#include "transfer/copy_file.h"
#include "transfer/proposal_walk.h"

namespace {

struct SourceCase {
    const char* spec;
    const char* name;
    const char* expected;
};

class SourcePathTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourcePathTest, DirectoryOfTheSpecificationThenTheStoredName)
{
    driver::RunState& rs = testing_support::fresh_run_state();
    std::strcpy(rs.paths[3], GetParam().spec);
    // A file ahead of the one under test, and specification 3 instead of 0, make a lookup that
    // ignores the file's index or its specification number fail.
    testing_support::add_file(rs, "other", 1, 0);
    testing_support::add_file(rs, GetParam().name, 1, 3);
    char out[platform::kPathBytes];
    ASSERT_TRUE(transfer::source_path(rs, 1, out, sizeof out));
    EXPECT_STREQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Specs, SourcePathTest,
                         ::testing::Values(SourceCase{"/work/docs/*.txt", "report.txt", "/work/docs/report.txt"},
                                           SourceCase{"/*.TXT", "README.TXT", "/README.TXT"},
                                           SourceCase{"/a/b/exact", "exact", "/a/b/exact"},
                                           SourceCase{"/a/x?y/*", "x1y", "/a/x?y/x1y"},
                                           SourceCase{"/dir.d/*", "name.with.dots", "/dir.d/name.with.dots"}));

TEST(SourcePath, HostPathOfTheLimitFitsAndOneByteMoreIsRefused)
{
    driver::RunState& rs = testing_support::fresh_run_state();
    // Two slashes and kPathMax - 12 letters give kPathMax - 10 bytes, so a ten-letter name lands
    // exactly on the limit and an eleven-letter one passes it by one.
    const std::string dir = "/" + std::string(platform::kPathMax - 1 - 10 - 1, 'd') + "/";
    std::strcpy(rs.paths[0], (dir + "*").c_str());
    testing_support::add_file(rs, "abcdefghij", 1); // dir + 10 bytes = kPathMax
    testing_support::add_file(rs, "abcdefghijk", 1);
    char out[platform::kPathBytes];
    ASSERT_TRUE(transfer::source_path(rs, 0, out, sizeof out));
    EXPECT_EQ(std::strlen(out), platform::kPathMax);
    EXPECT_EQ(std::string(out), dir + "abcdefghij");
    EXPECT_FALSE(transfer::source_path(rs, 1, out, sizeof out));
}

struct JoinCase {
    const char* dir;
    const char* name;
    const char* expected;
};

class MergePathTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(MergePathTest, SlashAddedOnlyWhenMissing)
{
    char out[64];
    ASSERT_TRUE(platform::merge_path(out, sizeof out, GetParam().dir, GetParam().name));
    EXPECT_STREQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Dirs, MergePathTest,
                         ::testing::Values(JoinCase{"/", "REPORT.TXT", "/REPORT.TXT"},
                                           JoinCase{"/mnt/a", "REPORT.TXT", "/mnt/a/REPORT.TXT"},
                                           JoinCase{"/mnt/a/backup/", "x", "/mnt/a/backup/x"}));

TEST(MergePath, RefusesWhatDoesNotFit)
{
    char out[8];
    // "/ab/cde" is 7 bytes and its terminator fills the eighth; "/ab/cdef" would need 9.
    EXPECT_TRUE(platform::merge_path(out, sizeof out, "/ab", "cde")); // 7 bytes
    EXPECT_FALSE(platform::merge_path(out, sizeof out, "/ab", "cdef"));
}

// dest_d per file and the combination; the expected member files.
struct WalkCase {
    // 0 marks a file as unallocated; any other value takes it out of the count.
    std::vector<int> dest_d;
    // Positions counted from 0 among the unallocated files only, not indices into the whole file
    // list.
    std::vector<int> ch;
    std::vector<int> members;
};

class ProposalWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ProposalWalkTest, MembersAreThePositionsAmongUnallocatedFiles)
{
    driver::RunState& rs = testing_support::fresh_run_state();
    rs.d = 3;
    for (int d : GetParam().dest_d) {
        // Set before add_file, because the loop leaves it to that call to move rs.n on to the next
        // file.
        rs.dest_d[rs.n] = d;
        testing_support::add_file(rs, "f", 1);
    }
    rs.search.fn = static_cast<int>(GetParam().ch.size());
    for (int k = 0; k < rs.search.fn; ++k) {
        rs.search.ch[k] = GetParam().ch[static_cast<std::size_t>(k)];
    }
    int files[transfer::kMaxCopies];
    const int found = transfer::proposal_members(rs, files);
    // Only the first `found` entries are compared; the rest of the array was never set.
    EXPECT_EQ(std::vector<int>(files, files + found), GetParam().members);
}

// In the second case files 1, 3 and 5 are unallocated, so positions 0 and 2 mean files 1 and 5. In
// the last case only file 1 is unallocated: position 1 has no file and is dropped without an
// error.
INSTANTIATE_TEST_SUITE_P(States, ProposalWalkTest,
                         ::testing::Values(WalkCase{{0, 0, 0}, {0, 1, 2}, {0, 1, 2}},
                                           WalkCase{{1, 0, 3, 0, 2, 0}, {0, 2}, {1, 5}},
                                           WalkCase{{0, 3, 0, 0}, {1}, {2}},
                                           WalkCase{{0, 0}, {}, {}},
                                           WalkCase{{1, 0}, {0, 1}, {1}}));

TEST(ChunkBytes, TwentyUnitsAboveTheSixteenBitRange)
{
    EXPECT_EQ(transfer::chunk_bytes(512), 10240u);
    EXPECT_EQ(transfer::chunk_bytes(1024), 20480u);
    EXPECT_EQ(transfer::chunk_bytes(4096), 81920u);
    // 20 * 32767 = 655340, far beyond 65535, so a product cut to 16 bits would show here.
    EXPECT_EQ(transfer::chunk_bytes(32767), 655340u);
    EXPECT_EQ(transfer::chunk_bytes(0), 0u);
    EXPECT_EQ(transfer::chunk_bytes(-512), 0u);
    // Zero stands for a unit that gives no usable size: zero itself, a negative one, or one whose
    // product with 20 would overflow.
    EXPECT_EQ(transfer::chunk_bytes(INT64_MAX), 0u);
}

} // namespace
