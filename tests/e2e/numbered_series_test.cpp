// Numbered drives end to end: a series of numbered directories and a series
// of numbered diskette images written over several diskettes (write, move,
// exclusion, next, accept), every file found again byte for byte (out of
// the images with mcopy), every image clean under fsck.fat.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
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
        for (const std::string& line : session->lines())
            EXPECT_EQ(line.find("catalogue off"), std::string::npos) << line;
        const std::string catalog = testing_support::read_file(dir.path("zeb-catalog.tsv"));
        EXPECT_NE(catalog.find("\taccepted\n"), std::string::npos) << "diskette 3's lines, with no medium made";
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
        if (d == 2) {
            EXPECT_FALSE(dir.exists(name)) << "diskette 3 received nothing: no medium is made for it";
            diskettes.emplace_back();
            continue;
        }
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

// A numbered diskette that is there and has no room is passed over with one
// line: the diskette keeps its number in the dialogue, its medium takes the
// next one, and the full one is left as it was.
struct FullCase {
    const char* name;
    const char* drive;
    std::function<void(const TempDir&)> fill; // makes the first medium full
    const char* full;   // the full medium
    const char* kept;   // a file of it that stays as it was
    const char* second; // where the file goes
    bool is_image;
};

void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

class FullNumbered : public NumberedSeries, public ::testing::WithParamInterface<FullCase> { };

TEST_P(FullNumbered, IsPassedOverForTheNextNumber)
{
    const FullCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(make_file("s/F.BIN", 1000));
    ASSERT_TRUE(dir.make_dir("out"));
    ASSERT_NO_FATAL_FAILURE(c.fill(dir));
    const std::string kept_before = testing_support::read_file(dir.path(c.kept));
    PtyOptions o = options();
    o.env = {{"ZEB_DRIVE_A", c.drive}, {"ZEB_FORMAT_A", c.is_image ? "160K" : "4x512"}};
    ASSERT_NO_FATAL_FAILURE(start(o));
    ASSERT_NO_FATAL_FAILURE(enter("s/*.BIN"));
    ASSERT_NO_FATAL_FAILURE(key("n"));
    const int press_line = last_index();
    ASSERT_NO_FATAL_FAILURE(key("a"));
    ASSERT_NO_FATAL_FAILURE(expect_at_menu());
    const Lines after = lines_from(press_line);
    ASSERT_GE(after.size(), 3u) << session->screen_dump();
    EXPECT_EQ(after[0], e2e::text::press + " a");
    EXPECT_EQ(after[1], "   No space available on " + dir.path(c.full) + ": passed over.") << session->screen_dump();
    EXPECT_EQ(after[2], "***Proposed For Destination Diskette #1:") << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(key("w"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    if (c.is_image) {
        bool is_read = false;
        EXPECT_EQ(testing_support::image_file(dir.path(c.second), "F.BIN", &is_read), bytes_of("s/F.BIN"));
        EXPECT_TRUE(is_read);
    } else {
        EXPECT_TRUE(holds_bytes(dir.path(c.second), bytes_of("s/F.BIN")));
    }
    EXPECT_EQ(testing_support::read_file(dir.path(c.kept)), kept_before) << "the full medium is left alone";
}

INSTANTIATE_TEST_SUITE_P(Media, FullNumbered,
    ::testing::Values(
        FullCase{"Directory", "out/d#",
            [](const TempDir& t) {
                ASSERT_TRUE(t.make_dir("out/d1"));
                ASSERT_TRUE(t.write_file("out/d1/OLD.BIN", std::string(2048, 'o')));
            },
            "out/d1", "out/d1/OLD.BIN", "out/d2/F.BIN", false},
        FullCase{"ImageWithoutFreeClusters", "out/d#.img",
            [](const TempDir& t) {
                ASSERT_TRUE(testing_support::make_160k_image(t.path("out/d1.img")));
                ASSERT_TRUE(t.write_file("BIG", std::string(313 * 512, 'b')));
                ASSERT_TRUE(testing_support::put_in_image(t.path("out/d1.img"), t.path("BIG"), "BIG"));
            },
            "out/d1.img", "out/d1.img", "out/d2.img", true},
        FullCase{"ImageWithAFullRoot", "out/d#.img",
            [](const TempDir& t) {
                ASSERT_TRUE(testing_support::make_160k_image(t.path("out/d1.img")));
                ASSERT_TRUE(t.write_file("E", ""));
                for (int i = 0; i < 64; ++i) {
                    ASSERT_TRUE(testing_support::put_in_image(t.path("out/d1.img"), t.path("E"),
                                                              "E" + std::to_string(i)));
                }
            },
            "out/d1.img", "out/d1.img", "out/d2.img", true}),
    [](const auto& info) { return std::string(info.param.name); });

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
        if (d == 2) {
            EXPECT_FALSE(dir.exists(name)) << "diskette 3 received nothing: no image is made for it";
            diskettes.emplace_back();
            continue;
        }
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
    EXPECT_EQ(testing_support::names_in(dir.path("usb")).size(), static_cast<std::size_t>(used - 1))
        << "no temporary copy is left beside the images";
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
