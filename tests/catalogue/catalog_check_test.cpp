/*
 * Runs the catalogue check against copies and catalogues made on the spot, and compares its
 * status, report lines and error lines exactly. Most tests record copies with add, write the
 * catalogue with append, then damage or remove something and call check. The order matters: the
 * catalogue has to describe the copies as they were before the damage. The numbers given to
 * summary are, in order, the copies listed, intact, missing, differing and not reachable.
 */
#include "catalogue/catalog_check.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/catalogue/catalog_fixture.h"
#include "tests/support/mtools_run.h"
#include "tests/support/replace_all.h"

namespace {

using namespace catalogue_test;
using testing_support::replace_all;

TEST_F(CatalogCheckTest, IntactCopiesPass)
{
    const std::string a1 = dir.path("disk01");
    const std::string a2 = dir.path("disk02");
    add(1, a1, "tab\there", "one");
    add(1, a1, "a space", testing_support::pattern_bytes(200000)); // several chunks
    // The name mixes a valid UTF-8 letter with a byte that is not UTF-8, and the copy is empty, so
    // a length of zero must pass too.
    add(1, a1, "caf\xc3\xa9 \xff", "");
    // A line break in a name must not split its entry, since the catalogue is read line by line.
    add(1, a1, "nl\nname", "four");
    append(true);
    add(2, a2, "back\\slash", "five", CatalogAction::moved);
    add(2, a2, "not-copied", "six", CatalogAction::accepted);
    append();

    EXPECT_EQ(check(), catalogue::kCheckIntact);
    // Six entries were added but five are counted: the accepted one is no copy to compare.
    EXPECT_EQ(out.reports, std::vector<std::string>{summary(5, 5, 0, 0, 0)});
    EXPECT_TRUE(out.errors.empty());
}

struct Fault {
    const char* label;
    void (*make)(const std::string& path);
    std::string line; // behind "zeb: check: ", "PATH" standing for the copy's path
    // Chooses the summary counter that the one damaged copy falls under: missing when true,
    // differing when false.
    bool is_missing;
};

TEST_F(CatalogCheckTest, MissingAndDifferingCopiesFailTheCheck)
{
    const Fault faults[] = {
        {"a changed byte",
         [](const std::string& p) {
             std::string bytes = read_file(p);
             // Turns the "5" at index 5 of "0123456789" into "4"; the size stays 10, so just
             // comparing the content can reveal it.
             bytes[bytes.size() / 2] ^= 0x01;
             write_file(p, bytes);
         },
         "content differs: PATH", false},
        {"a truncated copy", [](const std::string& p) { fs::resize_file(p, 3); },
         "size differs: PATH: 3 bytes, catalogue says 10", false},
        {"a removed copy", [](const std::string& p) { fs::remove(p); }, "missing: PATH", true},
        {"a directory at the name",
         [](const std::string& p) {
             // Something still exists at the name afterwards, yet a directory counts as a missing
             // copy.
             fs::remove(p);
             fs::create_directory(p);
         },
         "missing: PATH: not a regular file", true},
    };
    for (const Fault& fault : faults) {
        testing_support::TempDir case_dir;
        const std::string dest = case_dir.path("A");
        const std::string path = case_dir.path("cat.tsv");
        // This copy stays untouched in each round, which shows that one fault does not spoil the
        // result of its neighbour.
        add(1, dest, "intact", "0123456789");
        add(1, dest, "t\tab", "0123456789");
        const catalogue::CatalogBytes bytes = catalogue::catalog_bytes(batch(), true);
        ASSERT_EQ(os::append_synced(path.c_str(), bytes.bytes, bytes.count, bytes.lead_count).error, 0);
        // Each round expects a total of 2, so the entries of this case must not run on into the
        // next catalogue.
        catalogue::begin_batch(batch());
        fault.make(dest + "/t\tab");

        EXPECT_EQ(check(path), catalogue::kCheckFailed) << fault.label;
        std::string expected = "zeb: check: " + fault.line;
        // The name on disk holds a real tab, while the report shows it as a backslash and a "t".
        replace_all(expected, "PATH", dest + "/t\\tab");
        EXPECT_EQ(out.reports, (std::vector<std::string>{expected, fault.is_missing ? summary(2, 1, 1, 0, 0)
                                                                                      : summary(2, 1, 0, 1, 0)}))
            << fault.label;
    }
}

TEST_F(CatalogCheckTest, AnotherFileSystemAtTheDestinationIsNotReachableNorCompared)
{
    const std::string dest = dir.path("A");
    add(1, dest, "x", "xx", CatalogAction::written, 1);
    add(1, dest, "y", "yy", CatalogAction::written, 1);
    append(true);
    // With x removed and y still there, neither is counted as missing or intact: both fall under
    // not reachable, because the destination as a whole is ruled out first.
    fs::remove(dest + "/x");

    EXPECT_EQ(check(), catalogue::kCheckUnreached);
    EXPECT_EQ(out.reports,
              (std::vector<std::string>{"zeb: check: not reachable: " + dest +
                                            " (diskette 1, drive A:, 2 files): another file system is there now",
                                        summary(2, 0, 0, 0, 2)}));
}

TEST_F(CatalogCheckTest, ADestinationALaterDisketteUsedAgainIsNotReachable)
{
    const std::string dest = dir.path("A");
    add(1, dest, "x", "xx");
    add(1, dest, "y", "yy");
    append(true);
    fs::remove(dest + "/x"); // the directory emptied for the next diskette
    fs::remove(dest + "/y");
    // Only the last diskette written to a directory can be compared there, so z is intact while x
    // and y count as not reachable, although their files are gone.
    add(2, dest, "z", "zz");
    append();

    EXPECT_EQ(check(), catalogue::kCheckUnreached);
    EXPECT_EQ(out.reports, (std::vector<std::string>{"zeb: check: not reachable: " + dest +
                                                         " (diskette 1, drive A:, 2 files): used again by diskette 2",
                                                     summary(3, 1, 0, 0, 2)}));
}

// A later run's header line parts its diskette 1 from an earlier run's.
TEST_F(CatalogCheckTest, ALaterRunOnTheSameDestinationMakesTheEarlierNotReachable)
{
    const std::string dest = dir.path("A");
    add(1, dest, "x", "xx");
    append(true);
    fs::remove(dest + "/x");
    // Both entries carry diskette number 1, so the number alone could not tell the two runs apart.
    add(1, dest, "y", "yy");
    append(true);

    EXPECT_EQ(check(), catalogue::kCheckUnreached);
    EXPECT_EQ(out.reports, (std::vector<std::string>{"zeb: check: not reachable: " + dest +
                                                         " (diskette 1, drive A:, 1 file): used again by diskette 1",
                                                     summary(2, 1, 0, 0, 1)}));
}

TEST_F(CatalogCheckTest, AGoneDestinationIsNotReachable)
{
    const std::string gone = dir.path("gone");
    add(1, gone, "x", "xx");
    append(true);
    fs::remove_all(gone);

    // The lost directory is reported once with the system's reason, and its file counts as not
    // reachable, not as missing.
    EXPECT_EQ(check(), catalogue::kCheckUnreached);
    EXPECT_EQ(out.reports,
              (std::vector<std::string>{
                  "zeb: check: not reachable: " + gone + " (diskette 1, drive A:, 1 file): No such file or directory",
                  summary(1, 0, 0, 0, 1)}));
}

// Copies in a diskette image are read out of it and shown as IMAGE::NAME.
// The catalogue holds each name as the image stores it, so names compare
// exactly: one that FAT takes for it but that the image lists otherwise
// differs.
TEST_F(CatalogCheckTest, CopiesInADisketteImageAreReadOutAndCompared)
{
    const std::string image = dir.path("a.img");
    std::string message;
    ASSERT_TRUE(testing_support::make_standard_image(image, "160K", &message)) << message;
    // 3003 bytes take six 512-byte sectors, with "end" in the last one, so a read that stops early
    // gives another hash.
    const std::string bytes = std::string(3000, 'y') + "end";
    write_file(dir.path("host"), bytes);
    for (const char* name : {"::Intact.txt", "::changed.txt", "::RECASED.TXT"})
        ASSERT_TRUE(testing_support::run_tool({"mcopy", "-i", image, dir.path("host"), name}).is_ok) << name;
    add_line(1, image, "Intact.txt", bytes.size(), sha256_hex(bytes), CatalogAction::written);
    // The size is right and only the hash is of other bytes, so the report must say that the
    // content differs, not the size.
    add_line(1, image, "changed.txt", bytes.size(), sha256_hex(bytes + "!"), CatalogAction::moved);
    // The image got this file as RECASED.TXT; the bytes match, but the difference in case alone
    // counts as a differing copy.
    add_line(1, image, "recased.txt", bytes.size(), sha256_hex(bytes), CatalogAction::written);
    // No such file was put into the image, so this entry must come out as missing.
    add_line(1, image, "gone.txt", 2, sha256_hex("gg"), CatalogAction::written);
    append(true);

    EXPECT_EQ(check(), catalogue::kCheckFailed);
    EXPECT_EQ(out.reports,
              (std::vector<std::string>{"zeb: check: content differs: " + image + "::changed.txt",
                                        "zeb: check: name differs: " + image +
                                            "::recased.txt: the image lists it as RECASED.TXT",
                                        "zeb: check: missing: " + image + "::gone.txt", summary(4, 1, 1, 2, 0)}));
}

TEST_F(CatalogCheckTest, ACatalogueThatCannotBeReadIsStatusTwoAndComparesNothing)
{
    const std::string dest = dir.path("A");
    add(1, dest, "x", "xx");
    append(true);
    const std::string good = read_file(catalog);
    const std::string header = catalogue::kCatalogLead;
    std::string bad_size = good.substr(header.size());
    // The tabs around it limit the replacement to the size column: 02 has the same value as 2, but
    // a leading zero is refused.
    replace_all(bad_size, "\t2\t1\t", "\t02\t1\t");
    fs::create_directory(dir.path("sub"));
    struct Case {
        const char* name;
        std::string text; // none written for "missing" and "sub"
        std::string error;
    };
    // The unterminated case repeats the entry without its last byte, the line break. The too-long
    // case puts exactly kCatalogLineMax bytes before the break, which is already over the limit.
    const Case cases[] = {
        {"missing", "", "cannot read PATH: No such file or directory"},
        {"sub", "", "cannot read PATH: not a regular file"},
        {"empty", "", "PATH: the catalogue is empty"},
        {"headless", good.substr(header.size()), "PATH: line 1: no catalogue header"},
        {"bad-size", good + bad_size, "PATH: line 4: bad size"},
        {"unterminated", good + good.substr(header.size(), good.size() - header.size() - 1),
         "PATH: line 4: no line break at the end"},
        {"empty-line", good + "\n", "PATH: line 4: not 13 tab-separated columns"},
        {"too-long", good + std::string(catalogue::kCatalogLineMax, 'x') + "\n",
         "PATH: line 4: longer than " + std::to_string(catalogue::kCatalogLineMax) + " bytes"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.path(c.name);
        // "missing" must not exist and "sub" is the directory made above, so neither gets a file.
        if (std::string(c.name) != "missing" && std::string(c.name) != "sub") {
            write_file(path, c.text);
        }
        EXPECT_EQ(check(path), catalogue::kCheckUnreadable) << c.name;
        std::string expected = "zeb: check: " + c.error;
        replace_all(expected, "PATH", path);
        EXPECT_EQ(out.errors, std::vector<std::string>{expected}) << c.name;
        // One bad line stops the whole check: the good entry before it is not reported on, and
        // there is no summary either.
        EXPECT_TRUE(out.reports.empty()) << c.name;
    }
}

} // namespace
