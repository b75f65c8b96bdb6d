/*
 * Checks how many root entries a name takes and how it is listed back, first against a fixed table
 * and hand-built bytes, then against mtools. For random names, check_batch copies a batch into a
 * new image and sets what fat_naming predicts beside the raw root entries and the listing mdir
 * prints. The three lists are compared by index, so the check needs them in the same order.
 */
#include "media/fat_directory.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/fat_image.h"
#include "media/fat_name.h"
#include "tests/support/mtools_run.h"
#include "tests/support/random_fat_names.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::run_tool;

struct NamingCase {
    const char* name;
    // Long-name entries plus the short one. A long entry holds 13 characters, so the 27 of
    // file_with_long_name_100.bin need three, and the short entry makes 4.
    int entries;
    // False where the listed name cannot be foretold; entries is then only an upper bound, which
    // is how check_batch reads it.
    bool is_known;
    const char* listed; // as mdir -b lists it; nullptr when not known
};

// As mtools 4.0.32 stores them in a fresh root, code page 850.
const NamingCase kNamingCases[] = {
    {"README.TXT", 1, true, "README.TXT"},
    {"readme.txt", 1, true, "readme.txt"},
    {"readme.TXT", 1, true, "readme.TXT"},
    {"ReadMe.txt", 2, true, "ReadMe.txt"},
    {"abcdefgh.ijk", 1, true, "abcdefgh.ijk"},
    {"abcdefghi", 2, true, "abcdefghi"},
    {"ab.cdef", 2, true, "ab.cdef"},
    {"a.b.c", 2, true, "a.b.c"},
    {".a", 2, true, ".a"},
    {"a b", 2, true, "a b"},
    {"a+b.txt", 2, true, "a+b.txt"},
    {"a'b", 2, true, "a'b"},
    {"a~1", 1, true, "a~1"},
    {"abcdefg~a", 2, false, nullptr}, // listed as its short alias ABCDEFG~
    {"a{b}", 1, true, "a{b}"},
    {"file_with_long_name_100.bin", 4, true, "file_with_long_name_100.bin"},
    {"aaaaaaaaaaaaa", 2, true, "aaaaaaaaaaaaa"},
    {"aaaaaaaaaaaaaa", 3, true, "aaaaaaaaaaaaaa"},
    {"aaaaaaaaaaaaaaaaaaaaaaaaaa", 3, true, "aaaaaaaaaaaaaaaaaaaaaaaaaa"},
    {"aaaaaaaaaaaaaaaaaaaaaaaaaaa", 4, true, "aaaaaaaaaaaaaaaaaaaaaaaaaaa"},
    // Accented letters are upper-cased in the short entry; the lower-case
    // mark lowers only ASCII letters again.
    {"ñandú102.doc", 1, true, "ÑandÚ102.doc"},
    {"été.txt", 1, true, "ÉtÉ.txt"},
    {"ÉTÉ.TXT", 1, true, "ÉTÉ.TXT"},
    {"aé", 1, true, "aÉ"},
    {"Aé", 2, true, "Aé"},
    {"aÉ", 2, true, "aÉ"},
    {"aß", 1, true, "aß"},
    {"Aß", 2, true, "Aß"},
    {"ä.TXT", 1, true, "Ä.TXT"},
    {"ı", 1, true, "i"},
    {"½.txt", 1, true, "½.txt"},
    {"Пример.txt", 2, true, "Пример.txt"},
    {"日本語.txt", 2, true, "日本語.txt"},
    // Transliterated, or made a long name: the program cannot tell which.
    {"€.txt", 2, false, nullptr},
    {"ÿ", 2, false, nullptr},
    {"µ.txt", 2, false, nullptr},
    {"č.txt", 2, false, nullptr},
    {"caf–.txt", 2, false, nullptr},
    {"naïve’s.txt", 2, false, nullptr},
};

TEST(FatNaming, EntriesAndTheNameListedBack)
{
    for (const NamingCase& c : kNamingCases) {
        // fat_naming is asked only about names that check_fat_name accepts. ASSERT leaves the
        // test, so the rows after a refused one are not run.
        ASSERT_EQ(media::check_fat_name(c.name), media::FatNameFault::none) << c.name;
        const media::FatNaming naming = media::fat_naming(c.name);
        EXPECT_EQ(naming.entries, c.entries) << c.name;
        EXPECT_EQ(naming.is_known, c.is_known) << c.name;
        if (c.listed != nullptr) {
            EXPECT_STREQ(naming.listed, c.listed) << c.name;
            // Exact means byte for byte the name asked for: ab.cdef comes back as it was, while
            // été.txt comes back as ÉtÉ.txt and is not exact.
            EXPECT_EQ(naming.is_exact, std::string(c.listed) == c.name) << c.name;
        }
    }
}

TEST(FatDirectory, FreeEntriesAreTheDeletedAndAllFromTheFirstNeverUsed)
{
    // A first byte of 0 marks an entry never used, so a zeroed root is wholly free.
    std::vector<unsigned char> root(8 * media::kDirEntryBytes, 0);
    EXPECT_EQ(media::count_free_entries(root.data(), 8), 8);
    root[0] = 'A';
    root[1 * media::kDirEntryBytes] = 0xE5;
    root[2 * media::kDirEntryBytes] = 'B';
    // Entry 1 is deleted and entry 3 is the first never used: 1 + 5 (entries 3 to 7) = 6.
    EXPECT_EQ(media::count_free_entries(root.data(), 8), 6);
    for (std::size_t i = 3; i < 8; ++i)
        root[i * media::kDirEntryBytes] = 'C';
    // With entries 3 to 7 in use, only the deleted entry 1 is left.
    EXPECT_EQ(media::count_free_entries(root.data(), 8), 1);
    // After the first entry never used, none is read as used.
    root[3 * media::kDirEntryBytes] = 0x00;
    // Entries 4 to 7 still begin with 'C' but lie behind the end mark at 3, so they count as free:
    // 1 + 5 = 6.
    EXPECT_EQ(media::count_free_entries(root.data(), 8), 6);
}

// ---- against mtools itself ----

// The root entries of the image in order, grouped by file: each file's
// long-name entries and its short entry.
std::vector<int> entries_by_file(const std::string& image)
{
    const testing_support::ImageRoot r = testing_support::read_image_root(image);
    std::vector<int> groups;
    int run = 0;
    for (std::size_t i = 0; i < r.layout.root_entries; ++i) {
        const unsigned char* e = r.root() + i * media::kDirEntryBytes;
        // A zero first byte ends the directory. Deleted entries and a volume label get no special
        // handling here and would be counted as a file's, so the groups hold only for a root
        // without them.
        if (e[0] == 0x00)
            break;
        ++run;
        // 0x0F is the attribute of a long-name entry. These stand before their short entry, so the
        // run is closed by the first entry with another attribute.
        if (e[11] != 0x0F) { // the short entry ends the file's entries
            groups.push_back(run);
            run = 0;
        }
    }
    return groups;
}

void check_batch(const std::vector<std::string>& batch)
{
    testing_support::TempDir dir;
    const std::string image = dir.path("check.img");
    ASSERT_TRUE(testing_support::make_standard_image(image, "2.88M"));
    testing_support::fs::create_directory(dir.path("stage"));
    for (const std::string& name : batch)
        ASSERT_NO_FATAL_FAILURE(testing_support::write_file(dir.path("stage/" + name), "x"));
    // The checks below go by the names this returns, not by the batch, since some may not have
    // gone in.
    const std::vector<std::string> names =
        testing_support::copy_into_fresh(image, "2.88M", dir.path("stage"), batch);
    // Nine tenths in whole numbers: of 200 names at least 180 must be there, or the comparison
    // would prove little.
    EXPECT_GE(names.size() * 10, batch.size() * 9) << "most names go in";
    const std::vector<int> entries = entries_by_file(image);
    const std::vector<std::string> listed = testing_support::mdir_root_names(image);
    // Both sizes are asserted because the loop indexes all three lists with the same k.
    ASSERT_EQ(entries.size(), names.size());
    ASSERT_EQ(listed.size(), names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        const media::FatNaming naming = media::fat_naming(names[k].c_str());
        if (naming.is_known) {
            EXPECT_EQ(entries[k], naming.entries) << names[k];
            EXPECT_EQ(listed[k], naming.listed) << names[k];
        } else {
            // For a name that may be transliterated or made long, the prediction is the larger
            // count; mtools may use fewer entries but not more.
            EXPECT_LE(entries[k], naming.entries) << names[k] << " listed as " << listed[k];
        }
    }
}

// Six fixed seeds; ZEB_TEST_FIRST_SEED and ZEB_TEST_SEEDS hunt with others.
TEST(FatNaming, EqualsWhatMtoolsStoresForRandomNames)
{
    const char* first = std::getenv("ZEB_TEST_FIRST_SEED");
    const char* count = std::getenv("ZEB_TEST_SEEDS");
    // With neither variable set, seeds 1 to 6 run.
    const unsigned first_seed = first != nullptr ? static_cast<unsigned>(std::strtoul(first, nullptr, 10)) : 1;
    const unsigned seeds = count != nullptr ? static_cast<unsigned>(std::strtoul(count, nullptr, 10)) : 6;
    for (unsigned seed = first_seed; seed < first_seed + seeds; ++seed) {
        // Each seed starts its own generator, so a failing seed can be run again alone by making
        // it the first and the count 1.
        std::mt19937 rng(seed);
        const std::vector<std::string> batch = testing_support::random_fat_batch(rng, 200);
        SCOPED_TRACE("seed " + std::to_string(seed));
        // An ASSERT inside check_batch returns only from check_batch; this macro makes it end the
        // test too.
        ASSERT_NO_FATAL_FAILURE(check_batch(batch));
    }
}

} // namespace
