/*
 * Checks which names FAT can hold, with the fault given for each one it cannot, and which two
 * names it takes for the same. Both tests are tables of names run through one function of the
 * media library. Characters outside ASCII are mostly spelled as UTF-8 bytes, since some rows are
 * deliberately broken sequences.
 */
#include "media/fat_name.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using media::FatNameFault;

TEST(FatName, NamesFatCannotHoldAreNamedWithTheirFault)
{
    const std::string long_ascii(255, 'a');
    // 255 times é is 510 bytes and still fits: the limit counts characters, not bytes. One letter
    // more is too long for either string.
    std::string long_two_byte;
    for (int i = 0; i < 255; ++i)
        long_two_byte += "\xc3\xa9";
    // Rows with the same fault reach it in different ways: "\xff" can begin no sequence and "\xc3"
    // lacks its second byte. The four-byte U+1F600 is valid UTF-8 but has a fault of its own, as
    // it does not fit in one 16-bit unit.
    struct {
        std::string name;
        FatNameFault fault;
    } const cases[] = {
        {"readme.txt", FatNameFault::none},
        {"A Long Name [1] (x) #~!.tar.gz", FatNameFault::none},
        {"\xc3\xa9t\xc3\xa9", FatNameFault::none},
        {"\xe2\x82\xac", FatNameFault::none},
        {long_ascii, FatNameFault::none},
        {long_two_byte, FatNameFault::none},
        {long_ascii + "a", FatNameFault::too_long},
        {long_two_byte + "a", FatNameFault::too_long},
        {"", FatNameFault::empty},
        {".", FatNameFault::dot_name},
        {"..", FatNameFault::dot_name},
        {".hidden", FatNameFault::none},
        {"a\x01", FatNameFault::control},
        {"a\x7f", FatNameFault::control},
        {"a\nb", FatNameFault::control},
        {"\xff", FatNameFault::bad_utf8},
        {"\xc3", FatNameFault::bad_utf8},
        {"\xc0\xaf", FatNameFault::bad_utf8},          // overlong '/'
        {"\xed\xa0\x80", FatNameFault::bad_utf8},      // a surrogate
        {"\xf4\x90\x80\x80", FatNameFault::bad_utf8},  // past U+10FFFF
        {"\xf0\x9f\x98\x80", FatNameFault::beyond_bmp},
        {"dot.", FatNameFault::trailing_dot_or_space},
        {"space ", FatNameFault::trailing_dot_or_space},
        // The names mtools keeps for DOS's devices (it skips them silently);
        // with an extension, or another number, they are files' names.
        {"CON", FatNameFault::device_name},
        {"con", FatNameFault::device_name},
        {"Prn", FatNameFault::device_name},
        {"aux", FatNameFault::device_name},
        {"NUL", FatNameFault::device_name},
        {"COM1", FatNameFault::device_name},
        {"com4", FatNameFault::device_name},
        {"LPT1", FatNameFault::device_name},
        {"lpt4", FatNameFault::device_name},
        {"con.txt", FatNameFault::none},
        {"NUL.tar.gz", FatNameFault::none},
        {"COM5", FatNameFault::none},
        {"LPT0", FatNameFault::none},
        {"COM10", FatNameFault::none},
        {"CONX", FatNameFault::none},
        {"CLOCK$", FatNameFault::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(media::check_fat_name(c.name.c_str()), c.fault) << c.name;
    // The character stands between two letters, so no rule about the start or end of a name can be
    // the cause.
    for (char reserved : std::string("*?\"<>|:\\/"))
        EXPECT_EQ(media::check_fat_name((std::string("a") + reserved + "b").c_str()), FatNameFault::reserved_char)
            << reserved;
}

TEST(FatName, NamesCompareAsFatComparesThem)
{
    // × and ÷ lie 0x20 apart, just like É and é, but are no letters and must stay different. ÿ and
    // Ÿ are a pair although their code points are far apart. Bytes that are not UTF-8 still
    // compare, each equal to itself only.
    struct {
        const char* a;
        const char* b;
        bool is_equal;
    } const cases[] = {
        {"readme.txt", "README.TXT", true},
        {"ReadMe.Txt", "rEADmE.tXT", true},
        {"a", "ab", false},
        {"", "", true},
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", true},      // é É
        {"\xc3\xbf", "\xc5\xb8", true},                        // ÿ Ÿ
        {"\xc4\x81", "\xc4\x80", true},                        // ā Ā
        {"\xc4\xb1", "I", false},                              // dotless i
        {"\xce\xb1\xce\xb2", "\xce\x91\xce\x92", true},        // αβ ΑΒ
        {"\xcf\x82", "\xce\xa3", true},                        // final sigma Σ
        {"\xd0\xb6", "\xd0\x96", true},                        // ж Ж
        {"\xd1\x91", "\xd0\x81", true},                        // ё Ё
        {"\xc3\x97", "\xc3\xb7", false},                       // × ÷
        {"\xff", "\xff", true},
        {"\xff", "\xfe", false},
        {"\xe2\x82\xac", "\xe2\x82\xac", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(media::fat_names_equal(c.a, c.b), c.is_equal) << c.a << " / " << c.b;
        // The order of the two names must not matter, so each row is also run swapped.
        EXPECT_EQ(media::fat_names_equal(c.b, c.a), c.is_equal) << c.b << " / " << c.a;
    }
}

} // namespace
