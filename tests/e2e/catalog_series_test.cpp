// A series of diskettes checked wherever each one is now, and one made
// again from the catalogue: images moved to another folder and found by a
// numbered --at; one directory used for every diskette, each checked when
// it is put back; an image of another diskette told by its serial; a Move
// stopped at its question; a deleted image rebuilt byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/loop_support.h"
#include "tests/support/mtools_run.h"

namespace e2e {
namespace loop {
namespace {

namespace fs = std::filesystem;

const std::string kSummary = "zeb: check: ";

std::string summary(int files, int intact, int missing, int differing, int unreachable)
{
    return kSummary + std::to_string(files) + (files == 1 ? " file: " : " files: ") + std::to_string(intact) +
        " intact, " + std::to_string(missing) + " missing, 0 unreadable, " + std::to_string(differing) +
        " differing, " + std::to_string(unreachable) + " not reachable\n";
}

// The volume serial in an image's boot sector, as the catalogue writes it.
std::string serial_of(const std::string& image)
{
    const std::string boot = testing_support::read_file(image).substr(0, 512);
    if (boot.size() < 43)
        return "no boot sector";
    const auto byte = [&boot](int at) { return static_cast<unsigned>(static_cast<unsigned char>(boot[at])); };
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X-%02X%02X", byte(42), byte(41), byte(40), byte(39));
    return text;
}

// The fields of the catalogue's data lines, comment and header lines left out.
std::vector<std::vector<std::string>> data_lines(const std::string& text)
{
    std::vector<std::vector<std::string>> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.empty() || line[0] == '#' || line.rfind("diskette\t", 0) == 0)
            continue;
        std::vector<std::string> fields;
        for (std::size_t from = 0;;) {
            const std::size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab - from));
            if (tab == std::string::npos)
                break;
            from = tab + 1;
        }
        lines.push_back(fields);
    }
    return lines;
}

class Series : public Loop {
protected:
    // Six files of 52 to 57 kB on 160K images: F1 to F3 on the first, F5
    // and F6 on the second, F4 on the third.
    void make_sources()
    {
        for (int f = 1; f <= 6; ++f)
            make_file("s/F" + std::to_string(f) + ".BIN", 51000 + 1000 * static_cast<std::size_t>(f));
    }
    RunOptions images_from_0() const
    {
        RunOptions o;
        o.dir = dir.path();
        o.env = {{"ZEB_DRIVE_A", "disks/disk##.img"}, {"ZEB_FORMAT_A", "160K"}, {"ZEB_FIRST_NUMBER", "0"}};
        return o;
    }
    // Three diskettes, each written with w: disks/disk00.img to disk02.img.
    void write_three_images()
    {
        ASSERT_NO_FATAL_FAILURE(make_sources());
        ASSERT_TRUE(dir.make_dir("disks"));
        const PipedResult run = run_piped(images_from_0(), "s/*\nnawawaw");
        ASSERT_TRUE(run.finished);
        ASSERT_TRUE(run.status.exited_with(0)) << run.out << run.err;
        ASSERT_EQ(testing_support::names_in(dir.path("disks")),
            (std::vector<std::string>{"disk00.img", "disk01.img", "disk02.img"}));
    }
    PipedResult zeb(const std::vector<std::string>& args) const
    {
        RunOptions o;
        o.dir = dir.path();
        o.args = args;
        return run_piped(o, "");
    }
    std::string catalog_text() const { return testing_support::read_file(dir.path("zeb-catalog.tsv")); }
};

// The images' lines name the medium's number and serial; moved to another
// folder they are found by a numbered --at: each under its medium's number.
TEST_F(Series, ImagesMovedToAnotherFolderAreCheckedThereWithANumberedAt)
{
    ASSERT_NO_FATAL_FAILURE(write_three_images());
    const auto lines = data_lines(catalog_text());
    ASSERT_EQ(lines.size(), 6u) << catalog_text();
    for (const auto& fields : lines) {
        ASSERT_EQ(fields.size(), 13u);
        const int diskette = std::stoi(fields[0]);
        EXPECT_EQ(fields[9], std::to_string(diskette - 1)) << "the medium's number";
        EXPECT_EQ(fields[10], serial_of(dir.path("disks/disk0" + fields[9] + ".img")));
        EXPECT_EQ(fields[11], "") << "no label";
        EXPECT_EQ(fields[12], "written");
    }
    fs::rename(dir.path("disks"), dir.path("usb"));

    const PipedResult gone = zeb({"--check", "zeb-catalog.tsv"});
    EXPECT_TRUE(gone.status.exited_with(3)) << gone.out << gone.err;
    EXPECT_EQ(gone.out.substr(gone.out.rfind(kSummary)), summary(6, 0, 0, 0, 6));
    const PipedResult found = zeb({"--check", "zeb-catalog.tsv", "--at", "usb/disk##.img"});
    EXPECT_TRUE(found.status.exited_with(0)) << found.out << found.err;
    EXPECT_EQ(found.out, summary(6, 6, 0, 0, 0));

    // A damaged copy: the check of that diskette fails, with its name.
    const std::string damaged = dir.path("damaged");
    std::string bytes = testing_support::image_file(dir.path("usb/disk01.img"), "F5.BIN");
    bytes[100] = static_cast<char>(bytes[100] ^ 1);
    ASSERT_TRUE(testing_support::write_file(damaged, bytes));
    ASSERT_TRUE(testing_support::run_tool({"mcopy", "-o", "-i", dir.path("usb/disk01.img"), damaged, "::/F5.BIN"})
                    .is_ok);
    const PipedResult bad = zeb({"--check", "zeb-catalog.tsv", "--at", "usb/disk##.img", "--diskette", "2"});
    EXPECT_TRUE(bad.status.exited_with(1)) << bad.out << bad.err;
    EXPECT_EQ(bad.out,
        "zeb: check: content differs: " + dir.path("usb/disk01.img") + "::F5.BIN\n" + summary(2, 1, 0, 1, 0));
}

// An image at the place asked for that is another diskette: told by its
// serial, nothing compared there.
TEST_F(Series, AWrongImageIsRecognisedByItsSerial)
{
    ASSERT_NO_FATAL_FAILURE(write_three_images());
    const PipedResult r = zeb({"--check", "zeb-catalog.tsv", "--diskette", "2", "--at", "disks/disk00.img"});
    EXPECT_TRUE(r.status.exited_with(3)) << r.out << r.err;
    EXPECT_EQ(r.out, "zeb: check: not reachable: " + dir.path("disks/disk00.img") +
            " (diskette 2, drive A:, 2 files): holds diskette 1, not 2\n" + summary(2, 0, 0, 0, 2));
}

// The image deleted, made again from the sources: the same files, byte for
// byte, under the same names in the same order, and the check clean.
TEST_F(Series, ADeletedImageIsRebuiltByteForByteAndChecksClean)
{
    ASSERT_NO_FATAL_FAILURE(write_three_images());
    const std::string image = dir.path("disks/disk01.img");
    const std::vector<std::string> names = testing_support::mdir_root_names(image);
    std::vector<std::string> files;
    for (const std::string& name : names)
        files.push_back(testing_support::image_file(image, name));
    const std::string old_serial = serial_of(image);
    fs::remove(image);

    const PipedResult rebuilt = zeb({"--rebuild", "zeb-catalog.tsv", "--diskette", "2", "--at", "disks/disk##.img"});
    ASSERT_TRUE(rebuilt.finished);
    EXPECT_TRUE(rebuilt.status.exited_with(0)) << rebuilt.out << rebuilt.err;
    EXPECT_EQ(rebuilt.out,
        "zeb: rebuild: diskette 2: 2 of 2 files written to " + image + "\n" + summary(2, 2, 0, 0, 0));
    EXPECT_EQ(rebuilt.err, "");
    ASSERT_EQ(testing_support::mdir_root_names(image), names);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(testing_support::image_file(image, names[i]), files[i]) << names[i];
    EXPECT_NE(serial_of(image), old_serial);
    EXPECT_EQ(testing_support::minfo_figure(image, "small size"), 320) << "160K, as the run's other images";
    const PipedResult check = zeb({"--check", "zeb-catalog.tsv"});
    EXPECT_TRUE(check.status.exited_with(0)) << check.out << check.err;
    EXPECT_EQ(check.out, summary(6, 6, 0, 0, 0));
}

// A Move whose input ends at its question: the copies stay, and so do
// their lines.
TEST_F(Series, AMoveStoppedAtItsQuestionLeavesLinesForItsCopies)
{
    ASSERT_NO_FATAL_FAILURE(make_file("s/ONE.BIN", 1000));
    ASSERT_NO_FATAL_FAILURE(make_file("s/TWO.BIN", 500));
    RunOptions o;
    o.dir = dir.path();
    o.env = {{"ZEB_DRIVE_A", "a"}, {"ZEB_FORMAT_A", "40x512"}};
    const PipedResult run = run_piped(o, "s/*\nnam");
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.status.exited_with(1)) << "the end of the input at the question";
    EXPECT_TRUE(fs::exists(dir.path("s/ONE.BIN"))) << "no source deleted";
    const auto lines = data_lines(catalog_text());
    ASSERT_EQ(lines.size(), 2u) << catalog_text();
    for (const auto& fields : lines)
        EXPECT_EQ(fields.back(), "written");
    const PipedResult check = zeb({"--check", "zeb-catalog.tsv"});
    EXPECT_TRUE(check.status.exited_with(0)) << check.out << check.err;
    EXPECT_EQ(check.out, summary(2, 2, 0, 0, 0));
}

// One directory for every diskette, emptied for each as a real drive is:
// a check of all reaches only the last; each put back is checked when the
// user says which diskette it is.
TEST_F(Series, OneDirectoryForFourDiskettesChecksEachWhenPutBack)
{
    for (int f = 1; f <= 4; ++f)
        ASSERT_NO_FATAL_FAILURE(make_file("s/F" + std::to_string(f) + ".BIN", 1900 + 10 * f));
    ASSERT_TRUE(dir.make_dir("stash"));
    ASSERT_NO_FATAL_FAILURE(reach_menu(drives("4x512"), {"s/*"}));
    for (int d = 1; d <= 4; ++d) {
        if (d > 1) {
            fs::rename(dir.path("a"), dir.path("stash/" + std::to_string(d - 1)));
            ASSERT_TRUE(dir.make_dir("a"));
            ASSERT_NO_FATAL_FAILURE(choose_drive("a"));
        }
        ASSERT_NO_FATAL_FAILURE(key("w"));
    }
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));

    const PipedResult all = zeb({"--check", "zeb-catalog.tsv"});
    EXPECT_TRUE(all.status.exited_with(3)) << all.out << all.err;
    EXPECT_EQ(all.out.substr(all.out.rfind(kSummary)), summary(4, 1, 0, 0, 3));
    for (int d = 1; d <= 3; ++d) {
        fs::remove_all(dir.path("a"));
        fs::copy(dir.path("stash/" + std::to_string(d)), dir.path("a"));
        const PipedResult one = zeb({"--check", "zeb-catalog.tsv", "--diskette", std::to_string(d)});
        EXPECT_TRUE(one.status.exited_with(0)) << d << one.out << one.err;
        EXPECT_EQ(one.out, summary(1, 1, 0, 0, 0)) << d;
    }
    const PipedResult range = zeb({"--check", "zeb-catalog.tsv", "--diskette", "3-4"});
    EXPECT_TRUE(range.status.exited_with(1)) << "diskette 3 is in: diskette 4's file is missing";
    EXPECT_EQ(range.out.substr(range.out.rfind(kSummary)), summary(2, 1, 1, 0, 0));
}

} // namespace
} // namespace loop
} // namespace e2e
