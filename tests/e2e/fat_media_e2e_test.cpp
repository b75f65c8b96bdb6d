// Diskette images as DOS, emulators and flash floppy firmware read them, end
// to end: a diskette whose root directory has no room left gets the empty
// proposal and the dialogue goes on; numbered images labelled DISK1,
// DISK2, ... with plain DOS names; long and accented names read back as the
// run stored them, with their dates, in images that fsck.fat finds clean and
// whose roots hold no more than their entries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/loop_support.h"
#include "tests/support/mtools_run.h"

namespace e2e {
namespace loop {
namespace {

namespace fs = std::filesystem;
using testing_support::run_tool;

// What an image's root holds, read from its bytes: its entries in use, and
// whether any is a long-name entry.
struct RootUse {
    int used;
    int capacity;
    bool has_long_entries;
};

RootUse root_use(const std::string& image)
{
    std::ifstream in(image, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RootUse use{0, 0, false};
    if (b.size() < 512)
        return use;
    const auto le16 = [&b](std::size_t at) { return static_cast<int>(b[at] | b[at + 1] << 8); };
    const std::size_t root = static_cast<std::size_t>(le16(14) + b[16] * le16(22)) * static_cast<std::size_t>(le16(11));
    use.capacity = le16(17);
    for (int i = 0; i < use.capacity && root + i * 32 < b.size(); ++i) {
        const unsigned char* e = b.data() + root + static_cast<std::size_t>(i) * 32;
        if (e[0] == 0x00)
            break;
        if (e[0] == 0xE5)
            continue;
        ++use.used;
        use.has_long_entries = use.has_long_entries || e[11] == 0x0F;
    }
    return use;
}

// The catalogue's lines: source path -> name written.
std::map<std::string, std::string> catalogued(const std::string& path)
{
    std::map<std::string, std::string> names;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field);
        if (fields.size() >= 8 && fields[0] != "diskette" && line[0] != '#')
            names[fields[7]] = fields[4];
    }
    return names;
}

class FatMedia : public Loop {
protected:
    // Until every file is allocated: each diskette written and the next one
    // taken from drive A:. The diskettes used.
    int write_all(const PtyOptions& o, const std::string& pattern)
    {
        reach_menu(o, {pattern});
        int d = 1;
        for (; d < 30 && !::testing::Test::HasFatalFailure(); ++d) {
            key("w");
            if (session->has_exited() || session->lines().back() == text::all_allocated)
                break;
            choose_drive("a");
        }
        expect_exit(0);
        return d;
    }
    // Every image clean, its root within its entries, and no copy that
    // failed for want of entries.
    void expect_sound_images(const std::vector<std::string>& images) const
    {
        for (const std::string& image : images) {
            std::string report;
            EXPECT_TRUE(testing_support::fsck_clean(image, &report)) << image << ": " << report;
            const RootUse use = root_use(image);
            EXPECT_LE(use.used, use.capacity) << image;
        }
        std::string shown;
        for (const std::string& line : session->lines())
            shown += line;
        EXPECT_EQ(shown.find("root directory is full"), std::string::npos) << session->screen_dump();
    }
};

// A diskette whose root has no entry left for any name: the line, the empty
// proposal, and the dialogue goes on as for a diskette without space.
TEST_F(FatMedia, FullRootGivesTheEmptyProposalAndTheDialogueGoesOn)
{
    const std::string image = dir.path("full.img");
    ASSERT_TRUE(run_tool({"mformat", "-C", "-i", image, "-f", "160", "::"}).is_ok);
    ASSERT_TRUE(dir.make_dir("fill"));
    std::vector<std::string> fill{"mcopy", "-i", image};
    for (int k = 0; k < 64; ++k) {
        ASSERT_TRUE(dir.write_file("fill/F" + std::to_string(k), "f"));
        fill.push_back(dir.path("fill/F" + std::to_string(k)));
    }
    fill.push_back("::/");
    ASSERT_TRUE(run_tool(fill).is_ok);
    ASSERT_NO_FATAL_FAILURE(make_file("s/NEW.TXT", 3000));
    PtyOptions o = options();
    o.env = {{"ZEB_DRIVE_A", "full.img"}, {"ZEB_DRIVE_B", "b"}, {"ZEB_FORMAT_B", "160K"}, {"ZEB_CATALOG", "-"}};
    ASSERT_NO_FATAL_FAILURE(reach_menu(o, {"s/NEW.TXT"}));
    const Lines shown = session->lines();
    const int note = find_line(shown, "   The root directory is full: no name fits its 0 free entries.");
    ASSERT_NE(note, -1) << session->screen_dump();
    EXPECT_EQ(lines_from(note + 1),
              joined(proposal(1, {'A', 249, 512}, {}, "***TOTALS: Size      0, AllocatedUnits     0, NotAllocated   249"),
                     menu(false)))
        << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(key("c"));
    EXPECT_EQ(session->row_trimmed(session->cursor_row() - 1), e2e::text::insert(2)) << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(choose_drive("b"));
    ASSERT_NO_FATAL_FAILURE(key("w"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_TRUE(holds_bytes(dir.path("b/NEW.TXT"), bytes_of("s/NEW.TXT")));
    EXPECT_EQ(root_use(image).used, 64) << "the full image is never written";
}

// Numbered images, each labelled with its number in its root and its boot
// sector, every file under a plain DOS name: one short entry, no long-name
// entry, the catalogue naming what the image holds.
TEST_F(FatMedia, NumberedImagesAreLabelledAndTakeDosNames)
{
    for (int k = 0; k < 30; ++k)
        ASSERT_NO_FATAL_FAILURE(make_file("s/Quarterly report " + std::to_string(k) + ".txt", std::size_t(12000)));
    ASSERT_TRUE(dir.make_dir("disks"));
    PtyOptions o = options();
    o.env = {{"ZEB_DRIVE_A", "disks/disk#.img"}, {"ZEB_FORMAT_A", "160K"}, {"ZEB_LABEL_A", "DISK#"},
             {"ZEB_NAMES_A", "dos"},             {"ZEB_CATALOG", "cat.tsv"}};
    const int used = write_all(o, "s/*.txt");
    ASSERT_GE(used, 3) << session->screen_dump();
    std::vector<std::string> images;
    const std::map<std::string, std::string> names = catalogued(dir.path("cat.tsv"));
    int files = 0;
    for (int d = 1; d <= used; ++d) {
        const std::string image = dir.path("disks/disk" + std::to_string(d) + ".img");
        images.push_back(image);
        const std::string label = "DISK" + std::to_string(d);
        EXPECT_EQ(run_tool({"mlabel", "-s", "-i", image, "::"}).output,
                  " Volume label is " + label + std::string(11 - label.size(), ' ') + "\n");
        EXPECT_NE(run_tool({"minfo", "-i", image, "::"}).output.find("disk label=\"" + label), std::string::npos);
        EXPECT_FALSE(root_use(image).has_long_entries) << image;
        for (const std::string& name : testing_support::mdir_root_names(image)) {
            EXPECT_EQ(name.size(), name.find('~') == std::string::npos ? name.size() : 12u) << name;
            EXPECT_LE(name.find('.'), 8u) << name;
            ++files;
        }
    }
    EXPECT_EQ(files, 30);
    for (const auto& [source, name] : names) {
        const std::string relative = source.substr(dir.path("").size());
        bool found = false;
        for (const std::string& image : images) {
            bool is_read = false;
            const std::string bytes = testing_support::image_file(image, name, &is_read);
            if (is_read && bytes == bytes_of(relative))
                found = true;
        }
        EXPECT_TRUE(found) << relative << " as " << name;
    }
    EXPECT_EQ(names.size(), 30u);
    expect_sound_images(images);
}

// Hundreds of small files whose long names take four root entries each:
// the proposals count the entries with the units, so every proposed file is
// written and each 1.44M image holds no more names than its root has room for.
TEST_F(FatMedia, ManyLongNamedSmallFilesFillImagesWithinTheirRoots)
{
    constexpr int kFiles = 300;
    for (int k = 0; k < kFiles; ++k)
        ASSERT_NO_FATAL_FAILURE(make_file("s/file_with_long_name_" + std::to_string(100 + k) + ".bin",
                                          std::size_t(400 + k * 601 % 601)));
    ASSERT_TRUE(dir.make_dir("disks"));
    PtyOptions o = options();
    o.env = {{"ZEB_DRIVE_A", "disks/disk##.img"}, {"ZEB_FORMAT_A", "1.44M"}, {"ZEB_CATALOG", "cat.tsv"}};
    const int used = write_all(o, "s/*.bin");
    std::vector<std::string> images;
    std::size_t files = 0;
    for (int d = 1; d <= used; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "disks/disk%02d.img", d);
        images.push_back(dir.path(name));
        const RootUse use = root_use(images.back());
        EXPECT_EQ(use.used % 4, 0) << name << ": three long-name entries and the short one, for each file";
        files += testing_support::mdir_root_names(images.back()).size();
    }
    EXPECT_EQ(files, std::size_t(kFiles));
    EXPECT_EQ(used, (kFiles + 224 / 4 - 1) / (224 / 4)) << "each image takes as many as its root holds";
    EXPECT_EQ(catalogued(dir.path("cat.tsv")).size(), std::size_t(kFiles));
    expect_sound_images(images);
}

// Long, accented, mixed-case and non-Latin names go into numbered images
// and read back as the run stored them, each with its source's time.
TEST_F(FatMedia, LongNamesReadBackAsStoredWithTheirDates)
{
    const std::vector<std::string> names = {"file_with_long_name_100.bin", "Ñandú grande.doc", "ñandú102.doc",
                                            "Пример документа.txt",     "日本語のファイル.txt", "MiXeD CaSe.TxT"};
    for (std::size_t k = 0; k < names.size(); ++k)
        ASSERT_NO_FATAL_FAILURE(make_file("s/" + names[k], std::size_t(400 + 100 * k)));
    struct tm when {};
    when.tm_year = 2001 - 1900;
    when.tm_mon = 1;
    when.tm_mday = 3;
    when.tm_hour = 4;
    when.tm_min = 5;
    when.tm_isdst = -1;
    const std::time_t dated = std::mktime(&when);
    struct timespec times[2] = {{dated, 0}, {dated, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.path("s/" + names[0]).c_str(), times, 0), 0);
    ASSERT_TRUE(dir.make_dir("disks"));
    PtyOptions o = options();
    o.env = {{"ZEB_DRIVE_A", "disks/disk##.img"}, {"ZEB_FORMAT_A", "1.44M"}, {"ZEB_CATALOG", "cat.tsv"}};
    ASSERT_EQ(write_all(o, "s/*"), 1) << session->screen_dump();
    const std::string image = dir.path("disks/disk01.img");
    std::vector<std::string> listed = testing_support::mdir_root_names(image);
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> stored = names;
    stored[2] = "ÑandÚ102.doc";
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(listed, stored);
    EXPECT_NE(find_line(session->lines(), "   ñandú102.doc is stored as ÑandÚ102.doc, the name FAT lists for it"), -1)
        << session->screen_dump();
    const std::map<std::string, std::string> catalogue = catalogued(dir.path("cat.tsv"));
    EXPECT_EQ(catalogue.at(dir.path("s/ñandú102.doc")), "ÑandÚ102.doc");
    EXPECT_EQ(catalogue.at(dir.path("s/" + names[0])), names[0]);
    const testing_support::ToolRun listing = run_tool({"mdir", "-i", image, "::"});
    EXPECT_NE(listing.output.find("2001-02-03   4:05  file_with_long_name_100.bin"), std::string::npos)
        << listing.output;
    expect_sound_images({image});
}

} // namespace
} // namespace loop
} // namespace e2e
