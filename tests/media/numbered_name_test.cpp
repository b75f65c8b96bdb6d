/*
 * Turns a drive setting and a number into a file name, and checks where that number comes from.
 * Only the last path component is looked at: there each run of # takes the number, padded with
 * zeros to the length of the run. The table tests feed settings and texts through the functions
 * one row at a time, and the buffer test uses the largest name that fits and the first that does
 * not. A refused call must leave the caller's output as it was.
 */
#include "media/numbered_name.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "os/file_search.h"

namespace {

TEST(NumberedName, RunsOfHashInTheLastComponentTakeTheNumber)
{
    // A run sets the least width, not the greatest: 5 in "a#b##c" gives "5" for the first run and
    // "05" for the second, while 100 in "disk##" widens to "disk100".
    struct {
        const char* setting;
        std::uint64_t number;
        const char* name;
    } const cases[] = {
        {"out/disk#", 1, "out/disk1"},
        {"out/disk#", 12, "out/disk12"},
        {"out/disk##.img", 7, "out/disk07.img"},
        {"out/disk##", 100, "out/disk100"},
        {"usb/DSKA####.IMG", 0, "usb/DSKA0000.IMG"},
        {"a#b##c", 5, "a5b05c"},
        {"#", 3, "3"},
        {"/x/#/d#", 4, "/x/#/d4"},
        {"x#/d", 4, "x#/d"},
        {"out/disk#/", 2, "out/disk2/"},
        {"plain", 9, "plain"},
        {"d###", 999999999, "d999999999"},
    };
    for (const auto& c : cases) {
        char out[os::kPathBytes];
        ASSERT_TRUE(media::numbered_name(c.setting, c.number, out, sizeof out)) << c.setting;
        EXPECT_STREQ(out, c.name) << c.setting << " " << c.number;
    }
}

TEST(NumberedName, IsNumberedOnlyByTheLastComponent)
{
    EXPECT_TRUE(media::is_numbered("out/d#"));
    EXPECT_TRUE(media::is_numbered("out/d#/"));
    EXPECT_TRUE(media::is_numbered("#"));
    EXPECT_FALSE(media::is_numbered("o#t/d"));
    EXPECT_FALSE(media::is_numbered("/"));
    EXPECT_FALSE(media::is_numbered(""));
}

TEST(NumberedName, AResultBeyondTheBufferLeavesItUntouched)
{
    char out[8] = "keep";
    EXPECT_TRUE(media::numbered_name("d##", 1234, out, 8)) << "d1234 fits";
    EXPECT_STREQ(out, "d1234");
    // "dd0001" is six characters and needs a seventh byte for its end, so six bytes are one too
    // few. "dddddd" shows that a setting without # is held to the same limit.
    char small[6] = "keep";
    EXPECT_FALSE(media::numbered_name("dd####", 1, small, sizeof small));
    EXPECT_STREQ(small, "keep");
    EXPECT_FALSE(media::numbered_name("dddddd", 1, small, sizeof small));
    EXPECT_STREQ(small, "keep");
    // One digit brings the name to kPathMax characters, which still fits; 10 needs one character
    // more and is refused.
    const std::string long_setting(os::kPathMax - 1, 'a');
    char big[os::kPathBytes];
    EXPECT_TRUE(media::numbered_name((long_setting + "#").c_str(), 9, big, sizeof big));
    EXPECT_FALSE(media::numbered_name((long_setting + "#").c_str(), 10, big, sizeof big));
}

TEST(NumberedName, FirstNumberIsDecimalWithinItsRange)
{
    struct {
        const char* text;
        bool is_ok;
        std::uint64_t value;
    } const cases[] = {
        {nullptr, true, 1}, {"", true, 1},         {"0", true, 0},          {"007", true, 7},
        {"999999999", true, 999999999}, {"1000000000", false, 0}, {"-1", false, 0}, {"+1", false, 0},
        {" 1", false, 0},  {"1x", false, 0},      {"99999999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        // 42 stands for the caller's old value, which must survive a refused text.
        std::uint64_t value = 42;
        EXPECT_EQ(media::parse_first_number(c.text, &value), c.is_ok) << (c.text ? c.text : "(null)");
        EXPECT_EQ(value, c.is_ok ? c.value : 42u) << (c.text ? c.text : "(null)");
    }
    EXPECT_EQ(media::diskette_number(0, 1), 0u);
    EXPECT_EQ(media::diskette_number(1, 3), 3u);
    // The first diskette takes the first number itself, so the second one from 10 takes 10 + 2 - 1
    // = 11.
    EXPECT_EQ(media::diskette_number(10, 2), 11u);
}

} // namespace
