/*
 * Checks how dos_name makes an upper-case 8.3 name from a longer one. A name that needs more than
 * its case changed gets a tail such as ~1, and the Taken stub says which results are in use
 * already, so that the tail counts up past them. The last test hands the results to check_fat_name
 * and fat_naming, which must find one exact entry in each.
 */
#include "media/dos_name.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "media/fat_directory.h"
#include "media/fat_name.h"

namespace {

// Compares byte for byte, so names must be put in as dos_name gives them, in upper case.
class Taken : public media::NameTaken {
public:
    bool is_taken(const char* name) const override { return names.count(name) != 0; }
    std::set<std::string> names;
};

std::string dos(const char* name, const Taken& taken = Taken{})
{
    char out[media::kDosNameBytes];
    EXPECT_TRUE(media::dos_name(name, taken, out)) << name;
    return out;
}

struct DosCase {
    const char* name;
    const char* dos;
};

TEST(DosName, PlainEightDotThree)
{
    // A character outside ASCII gives one underscore, however many bytes it has. The tail counts
    // towards the 8 characters, so verylongname keeps VERYLO and ~1.
    const DosCase cases[] = {
        {"README.TXT", "README.TXT"},
        {"readme.txt", "README.TXT"}, // only the case changed: no tail
        {"a", "A"},
        {"x.c", "X.C"},
        {"report 2024.doc", "REPORT~1.DOC"}, // the space dropped: a tail
        {"verylongname.txt", "VERYLO~1.TXT"},
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {"data.json", "DATA~1.JSO"},
        {"a+b.txt", "A_B~1.TXT"},
        {"a'b", "A_B~1"},
        {".profile", "PROFIL~1"},
        {"été.txt", "_T_~1.TXT"},
        {"Пример.txt", "______~1.TXT"},
        {"日本語.txt", "___~1.TXT"},
        {"...", "_~1"},
        {"~1", "~1"},
    };
    for (const DosCase& c : cases) {
        EXPECT_EQ(dos(c.name), c.dos) << c.name;
    }
}

TEST(DosName, TakenNamesGetTheFirstFreeTail)
{
    Taken taken;
    taken.names = {"REPORT.TXT", "REPORT~1.TXT", "REPORT~2.TXT"};
    EXPECT_EQ(dos("report.txt", taken), "REPORT~3.TXT");
    for (int k = 3; k <= 9; ++k)
        taken.names.insert("REPORT~" + std::to_string(k) + ".TXT");
    // With ~1 to ~9 taken the tail grows to three characters, and the base gives up one more: 5 +
    // 3 = 8.
    EXPECT_EQ(dos("report.txt", taken), "REPOR~10.TXT");
    EXPECT_EQ(dos("Report.Txt", taken), "REPOR~10.TXT") << "the same names taken, the same result";
}

// Each is one short entry that mtools lists back as it is.
TEST(DosName, EveryResultIsAShortEntryListedExactly)
{
    const char* names[] = {"readme.txt", "a b c d e f g h i.j k l", "Ω.txt", "€uro.doc", "x~y.z~", "{}.()", "a.b.c.d"};
    for (const char* name : names) {
        const std::string got = dos(name);
        ASSERT_EQ(media::check_fat_name(got.c_str()), media::FatNameFault::none) << got;
        const media::FatNaming naming = media::fat_naming(got.c_str());
        EXPECT_EQ(naming.entries, 1) << name << " -> " << got;
        EXPECT_TRUE(naming.is_exact) << name << " -> " << got;
    }
}

} // namespace
