// A script through standard input with no terminal at all: words and keys
// from the same bytes, the output on standard output as a plain log.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/dialogue.h"

namespace e2e {
namespace {

struct ScriptCase {
    const char* name;
    std::string input;
    int exit_code;
    bool error_line; // one line on standard error
    std::vector<std::string> output; // appear in this order on standard output
    bool chooses_a; // drive-A is made, drive-B is not
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

const std::string banner_and_prompt = "ZEB.EXE - Zebrovant V 1.1";
const std::string prompt1 = "\n1 -> Specify files to consider: ";
const std::string more = "\n     More files to consider? (y/n) ";
const std::string drive_prompt =
    "\nInsert destination diskette #1 in drive A: or B:\nand press 'a' or 'b', respectively: ";

class Script : public ::testing::TestWithParam<ScriptCase> { };

TEST_P(Script, RunsTheDialogueFromStandardInput)
{
    const ScriptCase& c = GetParam();
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(dir.write_file("A.TXT", 300));
    ASSERT_TRUE(dir.write_file("B.TXT", 100));
    RunOptions o;
    o.dir = dir.path();
    const PipedResult r = run_piped(o, c.input);
    ASSERT_TRUE(r.finished) << r.out;
    EXPECT_TRUE(r.status.exited_with(c.exit_code))
        << "code " << r.status.code << " signal " << r.status.signal << "\nstdout: " << r.out
        << "\nstderr: " << r.err;
    if (c.error_line) {
        EXPECT_TRUE(is_one_error_line(r.err));
    } else {
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(r.out.find_first_of("\r\033"), std::string::npos) << r.out;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n');
    size_t at = 0;
    for (const auto& piece : c.output) {
        size_t found = r.out.find(piece, at);
        ASSERT_NE(found, std::string::npos)
            << "missing, or out of order: \"" << piece << "\"\nstdout: " << r.out;
        at = found + piece.size();
    }
    EXPECT_EQ(dir.exists("drive-A"), c.chooses_a);
    EXPECT_FALSE(dir.exists("drive-B"));
}

INSTANTIATE_TEST_SUITE_P(Inputs, Script,
    ::testing::Values(ScriptCase{"EndsAtOnceWithNoInput", "", 1, true, {banner_and_prompt, prompt1}, false},
        ScriptCase{"NothingSelected", "*.XYZ\nn", 0, false,
            {banner_and_prompt, prompt1, "\n     No file matches this specification.", more + "n",
                "\n     No files selected!\n"},
            false},
        // The menu's key read then meets the end of the input.
        ScriptCase{"SelectsAndChoosesDriveA", "*.TXT\nna", 1, true,
            {banner_and_prompt, prompt1, more + "n", "\n     2 files in 1 sources\n", drive_prompt + "a"},
            true},
        ScriptCase{"EndsAtTheMenu", "*.TXT\nnae", 0, false,
            {banner_and_prompt, prompt1, more + "n", "\n     2 files in 1 sources\n", drive_prompt + "a",
                "\n2 files have not been allocated.\n"},
            true},
        // The README's example: both files fit, so accepting ends the run.
        ScriptCase{"ReadmeExample", "*.TXT\nnac", 0, false,
            {banner_and_prompt, prompt1, more + "n", drive_prompt + "a",
                "\npress 'w', 'm', 'v', 'x', 'r', 'n', 'c', or 'e', respectively: c\nAll files have been allocated.\n"},
            true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
