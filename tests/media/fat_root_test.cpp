/*
 * Checks the reading of a root directory: the names next_root_name yields, the volume label and
 * the free entries. HandRoot builds small roots byte by byte for the rules on case bits,
 * checksums, deleted entries and the end mark. check_seed then lets mtools fill, thin out and
 * refill a real image and compares the listing read from its bytes with mdir's. Last it fills the
 * root to the end, which proves the count of free entries.
 */
#include "media/fat_root.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/fat_directory.h"
#include "tests/support/mtools_run.h"
#include "tests/support/random_fat_names.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::run_tool;

// A root of `count` entries built by hand.
class HandRoot {
public:
    // All bytes are zero, so an entry that is not filled in reads as never used and ends the
    // listing.
    explicit HandRoot(std::size_t count) : bytes_(count * media::kDirEntryBytes, 0) {}
    unsigned char* entry(std::size_t i) { return bytes_.data() + i * media::kDirEntryBytes; }
    // A short entry: `name11` is the 11 bytes of base and extension.
    void short_entry(std::size_t i, const char* name11, unsigned char attr = 0x20, unsigned char case_bits = 0)
    {
        // Copies exactly 11 bytes without a terminator, so name11 must be padded with spaces: 8
        // for the base, 3 for the extension.
        std::memcpy(entry(i), name11, 11);
        entry(i)[11] = attr;
        // 0x08 lowers the letters of the base and 0x10 those of the extension.
        entry(i)[12] = case_bits;
    }
    // The long-name entries of `units` (ASCII) before the short entry at
    // `short_at`, with the short entry's checksum plus `checksum_off`.
    void long_entries(std::size_t short_at, const std::string& units, int checksum_off = 0)
    {
        unsigned char sum = 0;
        // Turns the sum right by one bit and adds the next byte of the short name; a sum of 0x01
        // becomes 0x80 before the addition. The short entry must therefore be written before its
        // long entries.
        for (int k = 0; k < 11; ++k)
            sum = static_cast<unsigned char>(((sum & 1) << 7) + (sum >> 1) + entry(short_at)[k]);
        sum = static_cast<unsigned char>(sum + checksum_off);
        // Where the 13 two-byte units of a long entry lie; the gaps hold the attribute, the
        // checksum and other fields.
        static const int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        // Rounded up: 13 characters take one entry, 14 take two, and an empty name takes none, so
        // the loop does not run.
        const std::size_t count = (units.size() + 12) / 13;
        for (std::size_t n = 1; n <= count; ++n) {
            // The pieces stand in reverse, piece 1 right before the short entry, so short_at must
            // be at least count.
            unsigned char* e = entry(short_at - n);
            std::memset(e, 0, media::kDirEntryBytes);
            // 0x40 marks the last piece of the name, which comes first in the directory. The 22
            // characters of "A name with a hole.txt" give 0x42 and then 0x01.
            e[0] = static_cast<unsigned char>(n | (n == count ? 0x40 : 0));
            e[11] = 0x0F;
            e[13] = sum;
            for (int k = 0; k < 13; ++k) {
                const std::size_t at = (n - 1) * 13 + static_cast<std::size_t>(k);
                // The name is closed by one zero unit and the rest filled with 0xFFFF: "x" is
                // followed by a zero and eleven fillers. A name that fills its last entry has
                // neither.
                const unsigned unit = at < units.size() ? static_cast<unsigned char>(units[at]) : at == units.size() ? 0 : 0xFFFF;
                e[offsets[k]] = static_cast<unsigned char>(unit);
                e[offsets[k] + 1] = static_cast<unsigned char>(unit >> 8);
            }
        }
    }
    std::vector<std::string> listed() const
    {
        std::vector<std::string> names;
        // The cursor starts at entry 0 and next_root_name moves it on, so the names come out in
        // directory order.
        media::RootCursor cursor{bytes_.data(), bytes_.size() / media::kDirEntryBytes, 0};
        media::RootName name{};
        while (media::next_root_name(cursor, &name))
            names.push_back(std::string(name.listed) + (name.is_directory ? "/" : ""));
        return names;
    }
    const unsigned char* data() const { return bytes_.data(); }
    std::size_t count() const { return bytes_.size() / media::kDirEntryBytes; }

private:
    std::vector<unsigned char> bytes_;
};

TEST(FatRoot, ShortNamesTakeTheirCaseBitsAndCodePage850)
{
    HandRoot root(16);
    root.short_entry(0, "README  TXT");
    root.short_entry(1, "README  TXT", 0x20, 0x08 | 0x10);
    root.short_entry(2, "MIXED   TXT", 0x20, 0x08);
    // The literal is split because a hex escape takes every hex digit after it, and the A of AND
    // would be read as part of it. The next row is split for its B.
    root.short_entry(3, "\xA5" "AND\x9A   DOC", 0x20, 0x08); // code page 850: Ñ, Ü; only ASCII lowered
    root.short_entry(4, "\x05" "BC     TXT");                // a first byte 0xE5 is stored as 0x05
    root.short_entry(5, "NOEXT      ");
    root.short_entry(6, "SUB        ", 0x10);
    root.short_entry(7, "LABEL      ", 0x08);
    root.short_entry(8, ".          ", 0x10);
    // Deleted, so left out of the list, as are the label at 7 and the dot entry at 8.
    root.entry(9)[0] = 0xE5;
    // The hidden bit 0x02 does not keep a file out of the listing.
    root.short_entry(10, "HIDDEN     ", 0x22);
    EXPECT_EQ(root.listed(), (std::vector<std::string>{"README.TXT", "readme.txt", "mixed.TXT", "ÑandÜ.DOC",
                                                        "ÕBC.TXT", "NOEXT", "SUB/", "HIDDEN"}));
    char label[media::kLabelBytes];
    // The label is the entry with attribute 0x08; its padding spaces are cut off.
    ASSERT_TRUE(media::find_volume_label(root.data(), root.count(), label));
    EXPECT_STREQ(label, "LABEL");
}

// Every byte of a short name or a label may be a character of code page 850
// that takes three bytes of UTF-8: none is cut off.
TEST(FatRoot, ShortNamesAndLabelsOfWideCharactersAreWhole)
{
    // The 11 characters take 31 bytes of UTF-8, nine of them three bytes and two of them two, and
    // the dot makes the file's name 32.
    HandRoot root(4);
    root.short_entry(0, "\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF" "\xB0\xB1\xB2");
    root.short_entry(1, "\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF\xB0\xB1\xB2", 0x08);
    const std::string name = "░▒▓█▄¦Ì▀.░▒▓";
    media::RootCursor cursor{root.data(), root.count(), 0};
    media::RootName got{};
    ASSERT_TRUE(media::next_root_name(cursor, &got));
    EXPECT_EQ(std::string(got.listed), name);
    EXPECT_EQ(std::string(got.short_name), name);
    char label[media::kLabelBytes];
    ASSERT_TRUE(media::find_volume_label(root.data(), root.count(), label));
    EXPECT_EQ(std::string(label), "░▒▓█▄¦Ì▀░▒▓");
}

TEST(FatRoot, LongNameOnlyWhenItsWholeChainGoesWithTheShortEntry)
{
    // The entries from 0 to 11 are filled without a gap, since an untouched one would end the
    // reading early.
    HandRoot root(24);
    root.short_entry(2, "ALONGN~1TXT");
    root.long_entries(2, "A long name.txt");
    root.short_entry(5, "BROKEN~1TXT");
    root.long_entries(5, "Broken sum.txt", 1); // another short entry's
    root.short_entry(8, "HOLE~1  TXT");
    root.long_entries(8, "A name with a hole.txt");
    // Piece 1 at entry 7 is still there with the right checksum, but without the piece marked as
    // last the name is not whole, so the short name is listed.
    root.entry(6)[0] = 0xE5; // its first long entry deleted
    root.short_entry(10, "ALONE   TXT");
    root.long_entries(10, "x"); // one entry: fine
    root.short_entry(11, "EXACTLY1TXT");
    root.long_entries(11, "");  // no long entry at all
    EXPECT_EQ(root.listed(), (std::vector<std::string>{"A long name.txt", "BROKEN~1.TXT", "HOLE~1.TXT", "x",
                                                        "EXACTLY1.TXT"}));
    char label[media::kLabelBytes];
    // The attribute 0x0F of a long entry includes the label's bit 0x08, yet such an entry must not
    // be taken for a label.
    EXPECT_FALSE(media::find_volume_label(root.data(), root.count(), label));
}

TEST(FatRoot, NothingIsReadAfterTheFirstEntryNeverUsed)
{
    // Entry 1 stays zero, so TWO.TXT at entry 2 is not reached.
    HandRoot root(4);
    root.short_entry(0, "ONE     TXT");
    root.short_entry(2, "TWO     TXT");
    EXPECT_EQ(root.listed(), std::vector<std::string>{"ONE.TXT"});
}

// ---- against mtools itself ----

std::vector<std::string> listed_in(const std::string& image)
{
    // The cursor points into the bytes r holds, so r has to live as long as the loop.
    const testing_support::ImageRoot r = testing_support::read_image_root(image);
    std::vector<std::string> names;
    media::RootCursor cursor{r.root(), r.layout.root_entries, 0};
    media::RootName name{};
    while (media::next_root_name(cursor, &name))
        names.push_back(std::string(name.listed) + (name.is_directory ? "/" : ""));
    return names;
}

std::vector<std::string> mdir_all(const std::string& image)
{
    // With -a mdir lists hidden files too, as next_root_name does; -b gives one bare path per
    // line.
    const testing_support::ToolRun run = run_tool({"mdir", "-a", "-b", "-i", image, "::"});
    EXPECT_TRUE(run.is_ok) << run.output;
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < run.output.size()) {
        const std::size_t end = run.output.find('\n', at);
        // Drops the "::/" before each name: "::/README.TXT" becomes "README.TXT". If the last line
        // has no newline, the huge count simply takes the rest.
        names.push_back(run.output.substr(at + 3, end - at - 3));
        at = end == std::string::npos ? run.output.size() : end + 1;
    }
    return names;
}

int free_entries_in(const std::string& image)
{
    const testing_support::ImageRoot r = testing_support::read_image_root(image);
    return media::count_free_entries(r.root(), r.layout.root_entries);
}

// An image of random names, a quarter of them deleted again, more random
// names in the holes, a directory and a label: the listing read from its
// bytes is mdir's, and its free entries are what mcopy can still fill.
void check_seed(unsigned seed)
{
    std::mt19937 rng(seed);
    testing_support::TempDir dir;
    const std::string image = dir.path("root.img");
    // Both formats have their turn among the seeds, since even and odd ones alternate.
    const char* format = seed % 2 == 0 ? "1.44M" : "720K";
    ASSERT_TRUE(testing_support::make_standard_image(image, format));
    testing_support::fs::create_directory(dir.path("stage"));
    std::vector<std::string> first = testing_support::random_fat_batch(rng, 60);
    for (const std::string& name : first)
        ASSERT_TRUE(testing_support::write_file(dir.path("stage/" + name), "x"));
    testing_support::copy_into_fresh(image, format, dir.path("stage"), first);
    // Taken from the image and not from the batch, so only names that really went in are deleted.
    const std::vector<std::string> went = mdir_all(image);
    // Every fourth file goes, which leaves deleted runs of differing lengths between files in use.
    // mdel reads its argument as a pattern, hence mtools_pattern.
    for (std::size_t k = 0; k < went.size(); k += 4)
        ASSERT_TRUE(run_tool({"mdel", "-i", image, "::/" + testing_support::mtools_pattern(went[k])}).is_ok)
            << went[k];
    for (const std::string& name : testing_support::random_fat_batch(rng, 20)) {
        if (!testing_support::write_file(dir.path("stage/" + name), "y"))
            continue;
        run_tool({"mcopy", "-i", image, "-D", "s", dir.path("stage/" + name), "::/"}); // a clash may skip it
    }
    ASSERT_TRUE(run_tool({"mmd", "-i", image, "::/Sub dir"}).is_ok);
    // Seeds divisible by 3 get no label, so its absence is checked as well.
    const std::string label = seed % 3 == 0 ? "" : "L" + std::to_string(seed);
    if (!label.empty()) {
        ASSERT_TRUE(run_tool({"mlabel", "-i", image, "::" + label}).is_ok);
    }

    const std::vector<std::string> ours = listed_in(image);
    const std::vector<std::string> theirs = mdir_all(image);
    EXPECT_EQ(ours.size(), theirs.size());
    // Bounded by both sizes: if the counts differ, the names are still compared and show where the
    // lists part.
    for (std::size_t k = 0; k < ours.size() && k < theirs.size(); ++k)
        EXPECT_EQ(ours[k], theirs[k]) << k;
    const testing_support::ImageRoot r = testing_support::read_image_root(image);
    char found[media::kLabelBytes];
    // A label must be found exactly when one was set.
    EXPECT_EQ(media::find_volume_label(r.root(), r.layout.root_entries, found), !label.empty());
    if (!label.empty()) {
        EXPECT_EQ(std::string(found), label);
    }

    const int free_entries = free_entries_in(image);
    std::vector<std::string> fill{"mcopy", "-i", image, "-D", "s"};
    // One file more than there are free entries. Names such as F100000 are upper case and seven
    // long, so each takes a single entry and the files that fit number the free entries. With 20
    // free, F100000 to F100019 go in and F100020 does not.
    for (int k = 0; k <= free_entries; ++k) {
        const std::string name = "F" + std::to_string(100000 + k);
        ASSERT_TRUE(testing_support::write_file(dir.path(name), "f"));
        fill.push_back(dir.path(name));
    }
    fill.push_back("::/");
    const testing_support::ToolRun filled = run_tool(fill);
    // The failure is wanted, and its message must be about directory slots and not some other
    // trouble.
    EXPECT_FALSE(filled.is_ok);
    EXPECT_NE(filled.output.find("No directory slots"), std::string::npos) << filled.output;
    EXPECT_EQ(free_entries_in(image), 0);
    // The full root has no end mark left, so the reader must stop at the number of root entries.
    EXPECT_EQ(mdir_all(image).size(), listed_in(image).size());
    const std::string last = "F" + std::to_string(100000 + free_entries);
    EXPECT_EQ(testing_support::image_file(image, last), "<missing>") << "one name more than the free entries";
    // The last name that should fit is there. Together with the missing one above, this shows the
    // count was neither too low nor too high.
    EXPECT_EQ(testing_support::image_file(image, "F" + std::to_string(100000 + free_entries - 1)), "f");
}

// Six fixed seeds; ZEB_TEST_FIRST_SEED and ZEB_TEST_SEEDS hunt with others.
TEST(FatRoot, ListingAndFreeEntriesAreMtoolsOwnForRandomNames)
{
    const char* first = std::getenv("ZEB_TEST_FIRST_SEED");
    const char* count = std::getenv("ZEB_TEST_SEEDS");
    const unsigned first_seed = first != nullptr ? static_cast<unsigned>(std::strtoul(first, nullptr, 10)) : 1;
    const unsigned seeds = count != nullptr ? static_cast<unsigned>(std::strtoul(count, nullptr, 10)) : 6;
    for (unsigned seed = first_seed; seed < first_seed + seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Ends the test at the first seed whose check_seed stops on an ASSERT; mere EXPECT
        // failures let the next seed run.
        ASSERT_NO_FATAL_FAILURE(check_seed(seed));
    }
}

} // namespace
