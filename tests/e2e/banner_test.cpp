// The start-up banner: a framed title on rows 17 to 19 of a cleared screen,
// drawn in Unicode box drawing in a UTF-8 locale and in the C locale alike.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/dialogue.h"

namespace e2e {
namespace {

// The frame's characters take several bytes in UTF-8, so the string constructor that repeats a
// single char cannot build them.
std::string repeat(const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

// The frame ends at column 68, that is 5 blanks, a corner, 61 across and a corner; 12 blanks fill
// the row to 80.
std::string padded(const std::string& s) { return s + std::string(80 - 68, ' '); }

class Banner : public Dialogue, public ::testing::WithParamInterface<const char*> { };

TEST_P(Banner, StandsFramedOnRows17To19AboveTheFirstPrompt)
{
    PtyOptions o = options();
    o.locale = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(o));
    const std::string blanks5(5, ' ');

    for (int r = 1; r <= 16; ++r)
        EXPECT_EQ(session->row_trimmed(r), "") << "row " << r;
    EXPECT_EQ(session->row(17), padded(blanks5 + "╔" + repeat("═", 61) + "╗"));
    // Inside the frame 9 + 27 blanks leave 25 of the 61 columns to the title.
    EXPECT_EQ(session->row(18),
        padded(blanks5 + "║" + std::string(9, ' ') + text::title + std::string(27, ' ') + "║"));
    EXPECT_EQ(session->row(19), padded(blanks5 + "╚" + repeat("═", 61) + "╝"));
    EXPECT_EQ(session->cell(17, 68), U'╗');
    EXPECT_EQ(session->cell(18, 68), U'║');
    EXPECT_EQ(session->cell(19, 68), U'╝');
    EXPECT_EQ(session->row_trimmed(20), "");
    EXPECT_EQ(session->row_trimmed(21), text::prompt(1));
    EXPECT_EQ(session->cursor_row(), 21);
    EXPECT_EQ(session->cursor_col(), kPromptEndCol);

    const std::string& out = session->output();
    // First and last place agree only if the title occurs no more than once; row 18 has shown that
    // it occurs.
    EXPECT_EQ(out.find(text::title), out.rfind(text::title)) << "the banner is shown once";
}

// Test names may not hold the dot and dash of C.UTF-8, hence the plain suffixes.
INSTANTIATE_TEST_SUITE_P(Locales, Banner, ::testing::Values("C.UTF-8", "C"),
    [](const auto& info) { return std::string(info.param) == "C" ? "C" : "UTF8"; });

} // namespace
} // namespace e2e
