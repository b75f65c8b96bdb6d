// Numbered drives end to end: a series of numbered directories and a series
// of numbered diskette images written over several diskettes (write, move,
// exclusion, next, accept), every file found again byte for byte (out of
// the images with mcopy), every image clean under fsck.fat.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/loop_support.h"
#include "tests/support/mtools_run.h"

namespace e2e {
namespace loop {
namespace {

namespace fs = std::filesystem;

class NumberedSeries : public Loop {
protected:
    // Files of 3 to 60 units of 512 bytes, more than four 160K diskettes take.
    void make_sources()
    {
        for (int i = 0; i < 40; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "s/File %02d.dat", i);
            ASSERT_NO_FATAL_FAILURE(make_file(name, static_cast<std::size_t>(1500 + (i * 7919) % 29000)));
        }
    }

    void press(const std::string& k)
    {
        ASSERT_NO_FATAL_FAILURE(expect_at_menu());
        ASSERT_NO_FATAL_FAILURE(key(k));
    }

    // Diskette 1 written, diskette 2 with its first file excluded, the next
    // proposal moved, diskette 3 accepted as it is, every later one written
    // (a Write or Move goes on to the next diskette), until all files are
    // allocated. Returns the diskettes used.
    int run_series(const PtyOptions& o)
    {
        int d = 1;
        reach_menu(o, {"s/*.dat"});
        if (::testing::Test::HasFatalFailure())
            return 0;
        for (; d < 30; ++d) {
            if (d == 2) {
                press("x");
                keys("1\r");
                press("n");
                press("m");
                EXPECT_EQ(session->lines().back(), text::move_prompt) << session->screen_dump();
                keys("y\r");
            } else {
                press(d == 3 ? "c" : "w");
            }
            if (::testing::Test::HasFatalFailure() || session->has_exited() ||
                session->lines().back() == text::all_allocated)
                break;
            choose_drive("a");
        }
        expect_exit(0);
        EXPECT_EQ(session->lines().back(), text::all_allocated) << session->screen_dump();
        return d;
    }

    // Every source file is on at most one diskette, with its own bytes, and
    // stands in the source folder unless diskette 2 took it by a Move; those
    // on none are diskette 3's, accepted without a copy.
    void expect_each_file_once(const std::vector<std::map<std::string, std::string>>& diskettes)
    {
        int on_none = 0;
        for (const auto& [path, bytes] : contents) {
            const std::string name = path.substr(2);
            int found = 0;
            int on = 0;
            for (std::size_t d = 0; d < diskettes.size(); ++d) {
                const auto at = diskettes[d].find(name);
                if (at == diskettes[d].end())
                    continue;
                ++found;
                on = static_cast<int>(d) + 1;
                EXPECT_TRUE(at->second == bytes) << name << " on diskette " << d + 1 << " differs";
            }
            EXPECT_LE(found, 1) << name;
            on_none += found == 0 ? 1 : 0;
            EXPECT_EQ(dir.exists(path), on != 2) << name << " on diskette " << on;
        }
        ASSERT_GE(diskettes.size(), 4u);
        EXPECT_TRUE(diskettes[2].empty()) << "diskette 3 was accepted, not written";
        EXPECT_GT(on_none, 0);
        for (std::size_t d = 0; d < diskettes.size(); ++d) {
            if (d != 2) {
                EXPECT_FALSE(diskettes[d].empty()) << "diskette " << d + 1;
            }
        }
    }
};

TEST_F(NumberedSeries, DirectoriesAreMadeAndFilledOneAfterTheOther)
{
    ASSERT_NO_FATAL_FAILURE(make_sources());
    ASSERT_TRUE(dir.make_dir("out"));
    PtyOptions o = options();
    o.env = {{"ZEB_DRIVE_A", "out/disk##"}, {"ZEB_FORMAT_A", "160K"}, {"ZEB_FIRST_NUMBER", "0"}};
    const int used = run_series(o);
    ASSERT_GE(used, 4) << session->screen_dump();

    std::vector<std::map<std::string, std::string>> diskettes;
    for (int d = 0; d < used; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "out/disk%02d", d);
        ASSERT_TRUE(fs::is_directory(dir.path(name))) << name;
        std::map<std::string, std::string> files;
        std::uint64_t units = 0;
        for (const auto& entry : fs::directory_iterator(dir.path(name))) {
            std::string bytes;
            ASSERT_TRUE(testing_support::read_file(entry.path().string(), &bytes));
            units += (bytes.size() + 511) / 512;
            files[entry.path().filename().string()] = bytes;
        }
        EXPECT_LE(units, 313u) << name;
        diskettes.push_back(files);
    }
    char beyond[32];
    std::snprintf(beyond, sizeof beyond, "out/disk%02d", used);
    EXPECT_FALSE(dir.exists(beyond)) << "no diskette beyond the last";
    expect_each_file_once(diskettes);
    EXPECT_NE(find_line(session->lines(), text::copying(dir.path("s/File 00.dat"), dir.path("out/disk00/File 00.dat"))),
              -1)
        << session->screen_dump();
}

// A numbered diskette that is there and full: no space, and the same number
// asked for again; emptied (or taken away), it is used.
TEST_F(NumberedSeries, FullNumberedDisketteIsAskedForAgain)
{
    ASSERT_NO_FATAL_FAILURE(make_file("s/F.BIN", 1000));
    ASSERT_TRUE(dir.make_dir("out"));
    ASSERT_TRUE(dir.make_dir("out/d1"));
    ASSERT_TRUE(dir.write_file("out/d1/OLD.BIN", std::string(2048, 'o')));
    PtyOptions o = options();
    o.env = {{"ZEB_DRIVE_A", "out/d#"}, {"ZEB_FORMAT_A", "4x512"}};
    ASSERT_NO_FATAL_FAILURE(start(o));
    ASSERT_NO_FATAL_FAILURE(enter("s/*.BIN"));
    ASSERT_NO_FATAL_FAILURE(key("n"));
    const int press_line = last_index();
    ASSERT_NO_FATAL_FAILURE(key("a"));
    EXPECT_EQ(lines_from(press_line), (Lines{e2e::text::press + " a", e2e::text::no_space, e2e::text::insert(1),
                                         e2e::text::press}))
        << session->screen_dump();
    ASSERT_TRUE(fs::remove(dir.path("out/d1/OLD.BIN")));
    ASSERT_NO_FATAL_FAILURE(key("a"));
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    EXPECT_NE(find_line(session->lines(), where({'A', 4, 512})), -1) << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(key("w"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_TRUE(holds_bytes(dir.path("out/d1/F.BIN"), bytes_of("s/F.BIN")));
    EXPECT_FALSE(dir.exists("out/d2"));
}

// The names of an image's root and their bytes, out of it with mcopy.
std::map<std::string, std::string> image_files(const std::string& image)
{
    std::map<std::string, std::string> files;
    bool is_listed = false;
    const std::vector<std::string> names = testing_support::mdir_root_names(image, &is_listed);
    EXPECT_TRUE(is_listed) << image;
    for (const std::string& name : names) {
        bool is_read = false;
        files[name] = testing_support::image_file(image, name, &is_read);
        EXPECT_TRUE(is_read) << image << ": " << name;
    }
    return files;
}

TEST_F(NumberedSeries, ImagesAreMadeAndFilledExactlyOneAfterTheOther)
{
    ASSERT_NO_FATAL_FAILURE(make_sources());
    ASSERT_TRUE(dir.make_dir("usb"));
    PtyOptions o = options();
    o.env = {{"ZEB_DRIVE_A", "usb/DSKA####.IMG"}, {"ZEB_FORMAT_A", "160K"}, {"ZEB_FIRST_NUMBER", "0"}};
    const int used = run_series(o);
    ASSERT_GE(used, 4) << session->screen_dump();

    std::vector<std::map<std::string, std::string>> diskettes;
    for (int d = 0; d < used; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "usb/DSKA%04d.IMG", d);
        const std::string image = dir.path(name);
        ASSERT_TRUE(fs::is_regular_file(image)) << name;
        std::string report;
        EXPECT_TRUE(testing_support::fsck_clean(image, &report)) << name << ": " << report;
        diskettes.push_back(image_files(image));
        std::int64_t units = 0;
        for (const auto& [file, bytes] : diskettes.back())
            units += static_cast<std::int64_t>((bytes.size() + 511) / 512);
        EXPECT_LE(units, 313) << name;
        EXPECT_EQ(testing_support::mdir_free_bytes(image), (313 - units) * 512)
            << name << ": each file in whole clusters, nothing else taken";
    }
    EXPECT_EQ(testing_support::names_in(dir.path("usb")).size(), static_cast<std::size_t>(used)) << "no temporary copy is left beside the images";
    expect_each_file_once(diskettes);
    std::string shown; // the rows joined: a Copying line this long runs over two
    for (const std::string& line : session->lines())
        shown += line;
    EXPECT_NE(shown.find(" to " + dir.path("usb/DSKA0000.IMG") + "::File "), std::string::npos)
        << session->screen_dump();
}

} // namespace
} // namespace loop
} // namespace e2e
