// Write into a diskette image as DOS and emulators will read it: one mtools
// run in and one out per call, names read back exactly as stored (or as
// the run said), modification times kept within FAT's range, DOS names,
// labels, and the root's entries as the proposal counts them.
#include "media/drives.h"
#include "transfer/bwrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "media/dos_name.h"
#include "media/fat_directory.h"
#include "media/fat_root.h"
#include "media/mtools.h"
#include "media/name_settings.h"
#include "tests/support/mtools_run.h"
#include "tests/support/random_fat_names.h"
#include "tests/transfer/dialogue_fixture.h"

namespace {

namespace fs = testing_support::fs;
using testing_support::run_tool;

// The console's text with the breaks of rows that ran full (80 columns, a
// character each where the locale cannot tell widths) taken out.
std::string unwrapped(const std::string& text)
{
    std::string out;
    std::size_t column = 0;
    for (char c : text) {
        if (c == '\n' && column == 80) {
            column = 0;
            continue;
        }
        out += c;
        const bool is_continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        column = c == '\n' ? 0 : is_continuation ? column : column + 1;
    }
    return out;
}

// A root entry as the image holds it: its name as listed, and its short
// entry's bytes.
struct Entry {
    std::string listed;
    std::vector<unsigned char> bytes;
};

std::vector<Entry> root_entries(const std::string& image)
{
    const testing_support::ImageRoot r = testing_support::read_image_root(image);
    std::vector<Entry> entries;
    media::RootCursor cursor{r.root(), r.layout.root_entries, 0};
    media::RootName name{};
    while (media::next_root_name(cursor, &name)) {
        const unsigned char* e = r.root() + name.slot * media::kDirEntryBytes;
        entries.push_back({name.listed, std::vector<unsigned char>(e, e + media::kDirEntryBytes)});
    }
    return entries;
}

// FAT's date and time of the local time `seconds`, as a directory entry
// holds them (two-second steps).
std::pair<unsigned, unsigned> fat_stamp(std::time_t seconds)
{
    struct tm t {};
    localtime_r(&seconds, &t);
    const unsigned date = static_cast<unsigned>((t.tm_year + 1900 - 1980) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    const unsigned time = static_cast<unsigned>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
    return {date, time};
}

std::pair<unsigned, unsigned> stamp_of(const Entry& e)
{
    return {static_cast<unsigned>(e.bytes[24] | e.bytes[25] << 8), static_cast<unsigned>(e.bytes[22] | e.bytes[23] << 8)};
}

std::time_t local(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return mktime(&t);
}

class ImageNamesTest : public transfer_test::DialogueTest {
protected:
    void SetUp() override
    {
        DialogueTest::SetUp();
        use_image("1.44M");
        rs.drive = 1;
        rs.d = 1;
    }
    void TearDown() override
    {
        for (const char* name : {"ZEB_NAMES_A", "ZEB_LABEL_A"})
            unsetenv(name);
        DialogueTest::TearDown();
    }
    void use_image(const char* format, const char* label = nullptr)
    {
        fs::remove(image);
        std::string message;
        ASSERT_TRUE(testing_support::make_standard_image(image, format, &message, label)) << message;
        setenv("ZEB_DRIVE_A", image.c_str(), 1);
        media::drives_init();
    }
    void dated(const std::string& name, const std::string& bytes, std::time_t seconds)
    {
        add(name, bytes);
        struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (src + "/" + name).c_str(), times, 0), 0);
    }
    std::vector<std::string> listed() const
    {
        std::vector<std::string> names;
        for (const Entry& e : root_entries(image))
            names.push_back(e.listed);
        return names;
    }
    void expect_clean() const
    {
        std::string report;
        EXPECT_TRUE(testing_support::fsck_clean(image, &report)) << report;
    }
    std::string image = dst + "/disk.img";
};

// Whatever a call holds, mtools runs once, to put its files in; the root is
// listed and the copies read back from the image's own bytes.
TEST_F(ImageNamesTest, OneCallIsOneMcopy)
{
    for (int k = 0; k < 60; ++k)
        add("file number " + std::to_string(k) + ".bin", testing_support::pattern_bytes(100 + k * 97, k + 1));
    propose_all();
    const int mcopy = media::mtool_runs("mcopy");
    const int others = media::mtool_runs("mdir") + media::mtool_runs("mren") + media::mtool_runs("mdel");
    transfer_test::bwrite(rs);
    EXPECT_EQ(media::mtool_runs("mcopy") - mcopy, 1);
    EXPECT_EQ(media::mtool_runs("mdir") + media::mtool_runs("mren") + media::mtool_runs("mdel") - others, 0);
    for (int k = 0; k < 60; ++k) {
        EXPECT_TRUE(rs.copies.member_copied[k]) << k;
        const std::string name = "file number " + std::to_string(k) + ".bin";
        EXPECT_TRUE(testing_support::image_file(image, name) == testing_support::pattern_bytes(100 + k * 97, k + 1))
            << name;
    }
    expect_clean();
}

// Each name reads back byte for byte as the run gave it: the file's own, or
// the one a line said it is stored as; each copy has its source's time,
// within FAT's years, in local time.
TEST_F(ImageNamesTest, NamesReadBackAsStoredAndTimesAreKept)
{
    const std::time_t now = std::time(nullptr);
    dated("ñandú102.doc", "n", now);
    dated("été.txt", "e", now);
    dated("Пример.txt", "p", now);
    dated("日本語の名前.txt", "j", now);
    dated("Mixed Case Name.TXT", "m", now);
    dated("naïve’s.txt", "q", now);
    dated("č.txt", "c", now);
    dated("dated.txt", "d", local(2001, 2, 3, 4, 5, 6));
    dated("old.txt", "o", local(1970, 6, 1, 12, 0, 0));
    dated("late.txt", "l", local(2150, 1, 1, 0, 0, 0));
    propose_all();
    transfer_test::bwrite(rs);
    const std::vector<std::string> stored = {"ÑandÚ102.doc", "ÉtÉ.txt",     "Пример.txt", "日本語の名前.txt",
                                             "Mixed Case Name.TXT", "naïve’s.txt", "c.txt",    "dated.txt",
                                             "old.txt",     "late.txt"};
    const std::string lines = unwrapped(console.text());
    for (std::size_t k = 0; k < stored.size(); ++k) {
        EXPECT_TRUE(rs.copies.member_copied[k]) << stored[k] << lines;
        EXPECT_EQ(std::string(rs.copies.member_name[k]), stored[k]);
        EXPECT_EQ(testing_support::image_file(image, stored[k]).size(), 1u) << stored[k];
    }
    std::vector<std::string> names = listed();
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = stored;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_NE(lines.find("\n   ñandú102.doc is stored as ÑandÚ102.doc, the name FAT lists for it\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("Copying " + src + "/été.txt to " + image + "::ÉtÉ.txt\n   été.txt is stored as ÉtÉ.txt"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("\n   č.txt is stored as c.txt, the name mtools gave it"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("naïve’s.txt is stored"), std::string::npos) << "kept as it is: nothing to say";
    for (const Entry& e : root_entries(image)) {
        if (e.listed == "dated.txt") {
            EXPECT_EQ(stamp_of(e), fat_stamp(local(2001, 2, 3, 4, 5, 6)));
        } else if (e.listed == "old.txt") {
            EXPECT_EQ(stamp_of(e), fat_stamp(local(1980, 1, 1, 0, 0, 0))) << "FAT's first day";
        } else if (e.listed == "late.txt") {
            EXPECT_EQ(stamp_of(e), fat_stamp(local(2107, 12, 31, 23, 59, 58))) << "FAT's last moment";
        } else {
            EXPECT_EQ(stamp_of(e), fat_stamp(now)) << e.listed;
        }
    }
    expect_clean();
}

// ZEB_NAMES_A=dos: plain unique 8.3 names, one short entry each and no
// long-name entry, the same for the same list every time; the Copying line
// and the run's log give them.
TEST_F(ImageNamesTest, DosNamesAreUniquePlainShortEntries)
{
    setenv("ZEB_NAMES_A", "dos", 1);
    media::drives_init();
    const std::vector<std::string> files = {"report 2024.doc", "report 2025.doc", "Пример.txt", "日本語.txt",
                                            "README.TXT",      "readme.txt",      "été.txt",    "a.b.c"};
    for (const std::string& f : files)
        add(f, f);
    propose_all();
    const std::vector<std::string> dos = {"REPORT~1.DOC", "REPORT~2.DOC", "______~1.TXT", "___~1.TXT",
                                          "README.TXT",   "README~1.TXT", "_T_~1.TXT",    "AB~1.C"};
    transfer_test::bwrite(rs);
    const std::string lines = unwrapped(console.text());
    for (std::size_t k = 0; k < files.size(); ++k) {
        EXPECT_TRUE(rs.copies.member_copied[k]) << files[k] << lines;
        EXPECT_EQ(std::string(rs.copies.member_name[k]), dos[k]);
        EXPECT_NE(lines.find("Copying " + src + "/" + files[k] + " to " + image + "::" + dos[k]), std::string::npos)
            << lines;
        EXPECT_EQ(testing_support::image_file(image, dos[k]), files[k]);
    }
    EXPECT_EQ(listed(), dos);
    const testing_support::ImageRoot r = testing_support::read_image_root(image);
    for (std::size_t i = 0; i < r.layout.root_entries && r.root()[i * 32] != 0; ++i)
        EXPECT_NE(r.root()[i * 32 + 11], 0x0F) << "no long-name entry, slot " << i;
    expect_clean();

    use_image("1.44M");
    setenv("ZEB_NAMES_A", "dos", 1);
    media::drives_init();
    console.restart("");
    transfer_test::bwrite(rs);
    EXPECT_EQ(listed(), dos) << "the same list gives the same names";
}

// The names on the diskette already count: a DOS name never replaces one.
TEST_F(ImageNamesTest, DosNamesAreUniqueAgainstTheDiskette)
{
    testing_support::write_file(root.path("old"), "old");
    ASSERT_TRUE(run_tool({"mcopy", "-i", image, root.path("old"), "::REPORT~1.DOC"}).is_ok);
    ASSERT_TRUE(run_tool({"mcopy", "-i", image, root.path("old"), "::A long name.doc"}).is_ok); // alias ALONGN~1.DOC
    setenv("ZEB_NAMES_A", "dos", 1);
    media::drives_init();
    add("report 2024.doc", "new");
    add("a longname.doc", "new2");
    propose_all();
    transfer_test::bwrite(rs);
    EXPECT_EQ(std::string(rs.copies.member_name[0]), "REPORT~2.DOC");
    EXPECT_EQ(std::string(rs.copies.member_name[1]), "ALONGN~2.DOC");
    EXPECT_EQ(testing_support::image_file(image, "REPORT~1.DOC"), "old");
    EXPECT_EQ(testing_support::image_file(image, "REPORT~2.DOC"), "new");
    expect_clean();
}

// A label is written into the root and the boot sector; where the root has
// no label's entry, the drive's free entries count one less for it.
TEST_F(ImageNamesTest, LabelIsWrittenAndItsEntryCounted)
{
    setenv("ZEB_LABEL_A", "BACKUP #", 1);
    media::drives_init();
    const media::DriveSpace space = media::getdfree(1, 3);
    ASSERT_EQ(space.status, media::DriveSpace::ok) << space.message;
    EXPECT_TRUE(space.counts_entries);
    EXPECT_EQ(space.free_entries, 224u - 1);
    rs.d = 3;
    add("a.txt", "a");
    propose_all();
    transfer_test::bwrite(rs);
    ASSERT_TRUE(rs.copies.member_copied[0]) << unwrapped(console.text());
    EXPECT_EQ(run_tool({"mlabel", "-s", "-i", image, "::"}).output, " Volume label is BACKUP 3   \n");
    EXPECT_NE(run_tool({"minfo", "-i", image, "::"}).output.find("disk label=\"BACKUP 3   \""), std::string::npos);
    const media::DriveSpace after = media::getdfree(1, 3);
    EXPECT_EQ(after.free_entries, 224u - 2) << "the label's entry and the file's";
    EXPECT_TRUE(media::medium_of(1, 3)->volume().has_label);
    EXPECT_STREQ(media::medium_of(1, 3)->volume().label, "BACKUP 3");
    media::release_drives();
    expect_clean();
}

// A label that cannot be written (the root has no entry for it) fails the
// call, in one line: the diskette is not taken for labelled, the image
// stays as it was.
TEST_F(ImageNamesTest, ALabelThatCannotBeWrittenFailsTheCall)
{
    use_image("160K");
    fs::create_directory(root.path("fill"));
    std::vector<std::string> fill{"mcopy", "-i", image};
    for (int k = 0; k < 64; ++k) {
        testing_support::write_file(root.path("fill/F" + std::to_string(k)), "f");
        fill.push_back(root.path("fill/F" + std::to_string(k)));
    }
    fill.push_back("::/");
    ASSERT_TRUE(run_tool(fill).is_ok);
    setenv("ZEB_LABEL_A", "L#", 1);
    media::drives_init();
    EXPECT_EQ(media::getdfree(1, 1).free_entries, 0u);
    add("F0", "replaces one");
    propose_all();
    const std::string before = testing_support::read_file(image);
    transfer_test::bwrite(rs);
    EXPECT_FALSE(rs.copies.member_copied[0]);
    EXPECT_NE(unwrapped(console.text()).find("\n   " + image + ": its label L1 cannot be written: the image's root"
                                             " directory is full\n"),
              std::string::npos)
        << unwrapped(console.text());
    EXPECT_TRUE(testing_support::read_file(image) == before);
    media::release_drives();
}

// What does not fit the clusters or entries left is refused before mtools
// runs, as mtools would refuse it, and the rest goes in.
TEST_F(ImageNamesTest, WhatDoesNotFitTheRootOrTheClustersIsRefusedAndTheRestGoesIn)
{
    use_image("160K");
    for (int k = 0; k < 70; ++k)
        add("F" + std::to_string(k) + ".TXT", "x");
    add("BIG.BIN", testing_support::pattern_bytes(200000, 5));
    propose_all();
    transfer_test::bwrite(rs);
    const std::string lines = unwrapped(console.text());
    for (int k = 0; k < 70; ++k) {
        EXPECT_EQ(rs.copies.member_copied[k], k < 64) << k;
        if (k >= 64) {
            EXPECT_NE(lines.find("\n   " + image + "::F" + std::to_string(k) + ".TXT: the image's root directory is full"),
                      std::string::npos)
                << lines;
        }
    }
    EXPECT_FALSE(rs.copies.member_copied[70]);
    EXPECT_NE(lines.find("\n   " + image + "::BIG.BIN: no space left in the image"), std::string::npos) << lines;
    EXPECT_EQ(listed().size(), 64u);
    expect_clean();
}

// Random names, 8.3 and not, in every case and script, written as the
// program writes them: the entries each costs by the program's count are
// the entries the image's root has no longer free, and the free entries it
// reports are those mcopy can still fill.
TEST_F(ImageNamesTest, EntriesCostedAreTheEntriesTakenForRandomNames)
{
    use_image("2.88M");
    std::mt19937 rng(19);
    const std::vector<std::string> names = testing_support::random_fat_batch(rng, 180);
    std::size_t next = 0;
    for (int round = 0; round < 3; ++round) {
        const media::DriveSpace before = media::getdfree(1, 1);
        ASSERT_EQ(before.status, media::DriveSpace::ok);
        rs.n = 0;
        std::int64_t costed = 0;
        bool is_upper_bound = false;
        for (std::size_t end = names.size() * static_cast<std::size_t>(round + 1) / 3; next < end; ++next) {
            const std::string& name = names[next];
            add(name, name);
            costed += media::entries_for_name(1, name.c_str());
            is_upper_bound = is_upper_bound || !media::fat_naming(name.c_str()).is_known;
        }
        propose_all();
        console.restart("");
        transfer_test::bwrite(rs);
        std::int64_t kept = rs.n;
        for (int k = 0; k < rs.n; ++k)
            kept -= rs.copies.member_copied[k] ? 0 : 1;
        ASSERT_EQ(kept, rs.n) << unwrapped(console.text());
        const media::DriveSpace after = media::getdfree(1, 1);
        const std::int64_t taken = static_cast<std::int64_t>(before.free_entries - after.free_entries);
        if (is_upper_bound)
            EXPECT_LE(taken, costed) << "round " << round;
        else
            EXPECT_EQ(taken, costed) << "round " << round;
        for (int k = 0; k < rs.n; ++k)
            fs::remove(src + "/" + rs.f_name[k]);
    }
    media::release_drives();
    const testing_support::ImageRoot r = testing_support::read_image_root(image);
    const int free_entries = media::count_free_entries(r.root(), r.layout.root_entries);
    std::vector<std::string> fill{"mcopy", "-i", image, "-D", "s"};
    for (int k = 0; k <= free_entries; ++k) {
        ASSERT_TRUE(testing_support::write_file(root.path("G" + std::to_string(k)), "g"));
        fill.push_back(root.path("G" + std::to_string(k)));
    }
    fill.push_back("::/");
    EXPECT_NE(run_tool(fill).output.find("No directory slots"), std::string::npos);
    EXPECT_EQ(testing_support::image_file(image, "G" + std::to_string(free_entries)), "<missing>");
    EXPECT_EQ(testing_support::image_file(image, "G" + std::to_string(free_entries - 1)), "g");
    expect_clean();
}

// A directory drive takes the same DOS names, for a folder later copied
// onto a DOS diskette; names are compared there as FAT compares them.
TEST(DirectoryDosNames, ADirectoryTakesTheSameNames)
{
    testing_support::TempDir root;
    const std::string src = root.path("src");
    const std::string dst = root.path("dst");
    fs::create_directory(src);
    fs::create_directory(dst);
    testing_support::write_file(dst + "/report~1.doc", "there");
    setenv("ZEB_DRIVE_A", dst.c_str(), 1);
    setenv("ZEB_NAMES_A", "dos", 1);
    setenv("ZEB_CATALOG", "-", 1);
    catalogue::catalog_start();
    media::drives_init();
    model::RunState& rs = testing_support::fresh_run_state();
    std::strcpy(rs.paths[0], (src + "/*").c_str());
    for (const char* name : {"report 2024.doc", "Пример.txt", "plain.txt"}) {
        testing_support::write_file(src + "/" + name, name);
        testing_support::add_file(rs, name, std::strlen(name));
    }
    rs.search.fn = rs.search.nalloc = 3;
    for (int k = 0; k < 3; ++k)
        rs.search.ch[k] = k;
    testing_support::FakeConsole console;
    transfer_test::bwrite(rs);
    EXPECT_EQ(testing_support::names_in(dst),
              (std::vector<std::string>{"PLAIN.TXT", "REPORT~2.DOC", "______~1.TXT", "report~1.doc"}))
        << console.text();
    EXPECT_NE(console.text().find("Copying " + src + "/report 2024.doc to " + dst + "/REPORT~2.DOC"), std::string::npos);
    unsetenv("ZEB_DRIVE_A");
    unsetenv("ZEB_NAMES_A");
    unsetenv("ZEB_CATALOG");
    media::drives_init();
}

} // namespace
