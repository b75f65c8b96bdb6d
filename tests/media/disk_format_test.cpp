/*
 * Two tables drive these tests, one row a case. The first feeds texts to parse_disk_format, which
 * turns a diskette name such as 1.44M, or units and bytes written as 9x512, into two 64-bit
 * numbers. The second feeds such numbers to judge_space, which decides whether a drive keeps
 * within 32767 free units and 32767 bytes a unit, and words the refusal. Parsing therefore accepts
 * numbers that judging refuses: 40000x512 parses, and is then unfit.
 */
#include "media/disk_format.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// For a refused text units and unit_bytes are not read; their zeros only fill the row.
struct FormatCase {
    const char* text;
    bool valid;
    std::uint64_t units;
    std::uint64_t unit_bytes;
};

// Both numbers are decimals up to 2^64 - 1, and one more is refused rather than wrapped to 0.
// Leading zeros are accepted, so 0x512 is no units of 512 bytes and not a hexadecimal number.
// Signs, blanks and a second x are refused. A format's name may be in either case but must match
// to its last character: 1.44 and 1.44MB are both refused.
const FormatCase kFormatCases[] = {
    {"160K", true, 313, 512},
    {"180K", true, 351, 512},
    {"320K", true, 315, 1024},
    {"360K", true, 354, 1024},
    {"720K", true, 713, 1024},
    {"1.2M", true, 2371, 512},
    {"1.44M", true, 2847, 512},
    {"1.68M", true, 3325, 512},
    {"2.88M", true, 2863, 1024},
    {"1.44m", true, 2847, 512},
    {"360k", true, 354, 1024},
    {"9x512", true, 9, 512},
    {"9X512", true, 9, 512},
    {"009x0512", true, 9, 512},
    {"0x512", true, 0, 512},
    {"9x0", true, 9, 0},
    {"40000x512", true, 40000, 512},
    {"18446744073709551615x1", true, UINT64_MAX, 1},
    {"1x18446744073709551615", true, 1, UINT64_MAX},
    {"18446744073709551616x1", false, 0, 0},
    {"1x18446744073709551616", false, 0, 0},
    {"99999999999999999999x1", false, 0, 0},
    {"", false, 0, 0},
    {"x", false, 0, 0},
    {"x512", false, 0, 0},
    {"9x", false, 0, 0},
    {"9", false, 0, 0},
    {"9x512x", false, 0, 0},
    {"9x512x2", false, 0, 0},
    {"9xx512", false, 0, 0},
    {"+9x512", false, 0, 0},
    {"-9x512", false, 0, 0},
    {"9x+512", false, 0, 0},
    {"9x-1", false, 0, 0},
    {" 9x512", false, 0, 0},
    {"9x512 ", false, 0, 0},
    {"9 x 512", false, 0, 0},
    {"9*512", false, 0, 0},
    {"0x10", true, 0, 10},
    {"12Q", false, 0, 0},
    {"1.44", false, 0, 0},
    {"1.44MB", false, 0, 0},
    {"1.4M", false, 0, 0},
    {"1,44M", false, 0, 0},
    {"1440K", false, 0, 0},
    {"K", false, 0, 0},
};

TEST(ParseDiskFormat, NamedFormatsAndUnitsByBytes)
{
    for (const FormatCase& c : kFormatCases) {
        // A start value that no row expects, so that a refusal which wrote to the format, even
        // zeros, would show below.
        media::DiskFormat format{7, 7};
        EXPECT_EQ(media::parse_disk_format(c.text, &format), c.valid) << "'" << c.text << "'";
        if (c.valid) {
            EXPECT_EQ(format.units, c.units) << c.text;
            EXPECT_EQ(format.unit_bytes, c.unit_bytes) << c.text;
        } else {
            EXPECT_EQ(format.units, 7u) << "touched by '" << c.text << "'";
            EXPECT_EQ(format.unit_bytes, 7u) << "touched by '" << c.text << "'";
        }
    }
}

// format_text is null when no format was set; otherwise it is the setting's text, which the
// refusal quotes.
struct JudgeCase {
    int drive;
    std::uint64_t free_units;
    std::uint64_t unit_bytes;
    const char* format_text;
    const char* message; // null: the drive is fit
};

// 32767 passes and 32768 does not, for units and for bytes alike. A unit of 0 bytes is refused
// too, while 0 free units is only a full diskette.
const JudgeCase kJudgeCases[] = {
    {1, 354, 1024, nullptr, nullptr},
    {2, 0, 512, nullptr, nullptr},
    {1, 32767, 32767, nullptr, nullptr},
    {1, 1, 1, "1x1", nullptr},
    {1, 1234567, 4096, nullptr,
     "Drive A: has 1234567 free units of 4096 bytes, more than a diskette holds; set ZEB_FORMAT_A (e.g. "
     "ZEB_FORMAT_A=1.44M) to use it."},
    {2, 32768, 512, nullptr,
     "Drive B: has 32768 free units of 512 bytes, more than a diskette holds; set ZEB_FORMAT_B (e.g. "
     "ZEB_FORMAT_B=1.44M) to use it."},
    {1, 100, 65536, nullptr,
     "Drive A: has units of 65536 bytes, which no diskette has (1 to 32767 bytes); set ZEB_FORMAT_A (e.g. "
     "ZEB_FORMAT_A=1.44M) to use it."},
    {2, 100, 0, nullptr,
     "Drive B: has units of 0 bytes, which no diskette has (1 to 32767 bytes); set ZEB_FORMAT_B (e.g. "
     "ZEB_FORMAT_B=1.44M) to use it."},
    {1, 40000, 512, "40000x512",
     "Drive A: ZEB_FORMAT_A=40000x512 has more free units than a diskette holds; set "
     "ZEB_FORMAT_A to a diskette format (e.g. ZEB_FORMAT_A=1.44M) to use it."},
    {2, 9, 32768, "9x32768",
     "Drive B: ZEB_FORMAT_B=9x32768 has units no diskette has (1 to 32767 bytes); set "
     "ZEB_FORMAT_B to a diskette format (e.g. ZEB_FORMAT_B=1.44M) to use it."},
    // A unit size that does not fit is named even when the units also overflow.
    {1, 40000, 0, "40000x0",
     "Drive A: ZEB_FORMAT_A=40000x0 has units no diskette has (1 to 32767 bytes); set "
     "ZEB_FORMAT_A to a diskette format (e.g. ZEB_FORMAT_A=1.44M) to use it."},
};

TEST(JudgeSpace, RefusesWhatTheCountersCannotHold)
{
    for (const JudgeCase& c : kJudgeCases) {
        const media::DriveSpace space =
            media::judge_space(c.drive, c.free_units, c.unit_bytes, c.format_text);
        // The numbers come back as given even when the drive is refused; they are not cut down to
        // the limit.
        EXPECT_EQ(space.free_units, c.free_units);
        EXPECT_EQ(space.unit_bytes, c.unit_bytes);
        if (c.message == nullptr) {
            EXPECT_EQ(space.status, media::DriveSpace::ok) << c.free_units << "x" << c.unit_bytes;
            EXPECT_STREQ(space.message, "");
        } else {
            EXPECT_EQ(space.status, media::DriveSpace::unfit) << c.free_units << "x" << c.unit_bytes;
            // The notice and its remedy, each on a row of its own.
            EXPECT_EQ(std::string(space.message) + "; " + space.remedy, c.message);
            // The expected text holds one "; ", so finding none in the message proves that the
            // remedy begins there and not further on.
            EXPECT_EQ(std::strstr(space.message, "; "), nullptr) << space.message;
        }
    }
}

} // namespace
