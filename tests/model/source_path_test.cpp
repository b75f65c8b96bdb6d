/*
 * Builds the path of a source file from the directory part of its source's specification and the
 * file's stored name. Everything after the last slash of the specification is dropped, be it a
 * pattern or an exact name. The cases go through one run state with several sources, and the last
 * test checks the longest path that fits.
 */
#include "model/source_path.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "os/file_search.h"
#include "os/paths.h"
#include "tests/support/run_state_fixture.h"

namespace {

struct SourceCase {
    const char* spec;
    const char* name;
    const char* expected;
};

class SourcePathTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourcePathTest, DirectoryOfTheSpecificationThenTheStoredName)
{
    model::RunState& rs = testing_support::fresh_run_state();
    std::strcpy(rs.paths[3], GetParam().spec);
    // A file from source 0 comes first, so the file under test has index 1 and source 3. Mixing up
    // the file index and the source index would then give a wrong path.
    testing_support::add_file(rs, "other", 1, 0);
    testing_support::add_file(rs, GetParam().name, 1, 3);
    char out[os::kPathBytes];
    ASSERT_TRUE(model::source_path(rs, 1, out, sizeof out));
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
    model::RunState& rs = testing_support::fresh_run_state();
    // The two slashes and kPathMax - 12 letters make kPathMax - 10 characters, which leaves room
    // for a name of exactly ten.
    const std::string dir = "/" + std::string(os::kPathMax - 1 - 10 - 1, 'd') + "/";
    std::strcpy(rs.paths[0], (dir + "*").c_str());
    testing_support::add_file(rs, "abcdefghij", 1); // dir + 10 bytes = kPathMax
    testing_support::add_file(rs, "abcdefghijk", 1);
    char out[os::kPathBytes];
    ASSERT_TRUE(model::source_path(rs, 0, out, sizeof out));
    EXPECT_EQ(std::strlen(out), os::kPathMax);
    EXPECT_EQ(std::string(out), dir + "abcdefghij");
    EXPECT_FALSE(model::source_path(rs, 1, out, sizeof out));
}

} // namespace
