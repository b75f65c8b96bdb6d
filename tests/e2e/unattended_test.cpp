// The unattended runs end to end: --write and --move fill the same
// diskettes with the same files as the dialogue driven with a and w (m, y)
// per diskette, --plan prints that series and touches no drive, files that
// no diskette holds are listed and left, faults lose nothing, and a drive
// that is not numbered waits for Enter on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/loop_support.h"
#include "tests/support/mtools_run.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using Lines = std::vector<std::string>;

Lines split_lines(const std::string& text)
{
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

Lines split_tabs(const std::string& line)
{
    Lines fields;
    std::size_t from = 0;
    for (std::size_t at = line.find('\t'); at != std::string::npos; at = line.find('\t', from)) {
        fields.push_back(line.substr(from, at - from));
        from = at + 1;
    }
    fields.push_back(line.substr(from));
    return fields;
}

// The catalogue's rows, each as the columns that say what went where:
// diskette, name, size, units, source, sha256, the medium's number, action
// (a new image's serial differs from run to run).
std::vector<Lines> catalog_rows(const std::string& path)
{
    std::vector<Lines> rows;
    for (const std::string& line : split_lines(testing_support::read_file(path))) {
        const Lines f = split_tabs(line);
        if (f.size() != 13 || f[0] == "diskette" || line[0] == '#')
            continue;
        rows.push_back({f[0], f[4], f[5], f[6], f[7], f[8], f[9], f[12]});
    }
    return rows;
}

// A medium's files and their bytes: a directory's, or an image's root.
std::map<std::string, std::string> medium_files(const std::string& path)
{
    std::map<std::string, std::string> files;
    if (fs::is_directory(path)) {
        for (const auto& entry : fs::directory_iterator(path))
            files[entry.path().filename().string()] = testing_support::read_file(entry.path().string());
        return files;
    }
    for (const std::string& name : testing_support::mdir_root_names(path))
        files[name] = testing_support::image_file(path, name);
    return files;
}

struct Kind {
    const char* name;
    const char* drive;  // under a folder of its own: DIR/<drive>
    const char* format;
    int file_count;
    std::size_t largest; // bytes
    const char* name_format = "f%02d.bin"; // of a file's number
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

const Kind kKinds[] = {
    {"Images", "DSKA####.IMG", "1.44M", 30, 700000},
    {"Directories", "disk##", "160K", 24, 60000},
    // Four root entries a name: the 64 of a 160K root, not its units, fill it.
    {"ImagesOfLongNames", "disk##.img", "160K", 40, 2000, "a_file_with_a_rather_long_name_%02d.bin"},
};

class Unattended : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }

    // `count` files of sizes spread up to `largest` bytes, in `folder`.
    void make_sources(const std::string& folder, int count, std::size_t largest, const char* name_format = "f%02d.bin")
    {
        ASSERT_TRUE(dir.make_dir(folder));
        for (int i = 0; i < count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, name_format, i);
            const std::size_t size = 1 + (static_cast<std::size_t>(i) * 7919 * 131) % largest;
            ASSERT_TRUE(dir.write_file(folder + "/" + name,
                testing_support::pattern_bytes(size, static_cast<unsigned>(i) + 1)));
        }
    }
    // The folder's files as the shell gives `folder/*`.
    std::vector<std::string> expanded(const std::string& folder) const
    {
        std::vector<std::string> names = testing_support::names_in(dir.path(folder));
        std::sort(names.begin(), names.end());
        for (std::string& name : names)
            name = folder + "/" + name;
        return names;
    }
    PipedResult run(std::vector<std::string> args, const std::string& input = "") const
    {
        RunOptions o;
        o.dir = dir.path();
        o.args = std::move(args);
        return run_piped(o, input);
    }
    PipedResult run_dialogue(const std::vector<std::pair<std::string, std::string>>& env,
        const std::string& input) const
    {
        RunOptions o;
        o.dir = dir.path();
        o.env = env;
        return run_piped(o, input, std::chrono::milliseconds(20000));
    }
    // The media of a folder, in their numbers' order.
    std::vector<std::map<std::string, std::string>> media_in(const std::string& folder) const
    {
        std::vector<std::map<std::string, std::string>> media;
        std::vector<std::string> names = testing_support::names_in(dir.path(folder));
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            media.push_back(medium_files(dir.path(folder + "/" + name)));
        return media;
    }

    TempDir dir;
};

std::string statuses(const PipedResult& r)
{
    return "code " + std::to_string(r.status.code) + " signal " + std::to_string(r.status.signal) +
        "\nstdout: " + r.out + "\nstderr: " + r.err;
}

class SameAsTheDialogue : public Unattended, public ::testing::WithParamInterface<Kind> { };

// `zeb --write --drive=... --first=0 --format=... src/*` against the dialogue
// with `a` and `w` for each diskette: the same media, the same files on
// each, the same catalogue lines; one line per diskette, and status 0.
TEST_P(SameAsTheDialogue, WriteFillsTheSameDiskettes)
{
    const Kind& k = GetParam();
    ASSERT_NO_FATAL_FAILURE(make_sources("src", k.file_count, k.largest, k.name_format));
    ASSERT_TRUE(dir.make_dir("by-hand"));
    ASSERT_TRUE(dir.make_dir("batch"));
    std::string keys = dir.path("src") + "/*\nn";
    for (int i = 0; i < 40; ++i)
        keys += "aw";
    const PipedResult by_hand = run_dialogue({{"ZEB_DRIVE_A", std::string("by-hand/") + k.drive},
        {"ZEB_FORMAT_A", k.format}, {"ZEB_FIRST_NUMBER", "0"}, {"ZEB_CATALOG", "by-hand.tsv"}}, keys);
    ASSERT_TRUE(by_hand.status.exited_with(0)) << statuses(by_hand);
    ASSERT_NE(by_hand.out.find("All files have been allocated."), std::string::npos);

    std::vector<std::string> args{"--write", std::string("--drive=batch/") + k.drive, "--first=0",
        std::string("--format=") + k.format, "--catalog=batch.tsv"};
    const std::vector<std::string> files = expanded("src");
    args.insert(args.end(), files.begin(), files.end());
    const PipedResult batch = run(args);
    ASSERT_TRUE(batch.status.exited_with(0)) << statuses(batch);
    EXPECT_EQ(batch.err, "");

    const auto hand_media = media_in("by-hand");
    ASSERT_GE(hand_media.size(), 3u);
    EXPECT_TRUE(media_in("batch") == hand_media) << "the same files on the same diskettes";
    const std::vector<Lines> rows = catalog_rows(dir.path("batch.tsv"));
    EXPECT_EQ(rows, catalog_rows(dir.path("by-hand.tsv")));
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(k.file_count));
    const Lines out = split_lines(batch.out);
    ASSERT_EQ(out.size(), hand_media.size()) << batch.out;
    const std::string first_medium = dir.path("batch/" + testing_support::names_in(dir.path("batch"))[0]);
    EXPECT_EQ(out[0].rfind("diskette 1: " + first_medium + ": " + std::to_string(hand_media[0].size()) + " files, ", 0),
        0u) << out[0];
}

// --move against m and y: the same diskettes, every source gone once its
// copy is on its diskette.
TEST_P(SameAsTheDialogue, MoveMovesTheSameFiles)
{
    const Kind& k = GetParam();
    ASSERT_NO_FATAL_FAILURE(make_sources("src-hand", k.file_count, k.largest, k.name_format));
    ASSERT_NO_FATAL_FAILURE(make_sources("src-batch", k.file_count, k.largest, k.name_format));
    ASSERT_TRUE(dir.make_dir("by-hand"));
    ASSERT_TRUE(dir.make_dir("batch"));
    std::string keys = dir.path("src-hand") + "/*\nn";
    for (int i = 0; i < 40; ++i)
        keys += "amy\n";
    const PipedResult by_hand = run_dialogue({{"ZEB_DRIVE_A", std::string("by-hand/") + k.drive},
        {"ZEB_FORMAT_A", k.format}, {"ZEB_CATALOG", "by-hand.tsv"}}, keys);
    ASSERT_TRUE(by_hand.status.exited_with(0)) << statuses(by_hand);

    const PipedResult batch = run({"--move", std::string("--drive=batch/") + k.drive,
        std::string("--format=") + k.format, "--catalog=batch.tsv", "src-batch/*"});
    ASSERT_TRUE(batch.status.exited_with(0)) << statuses(batch);
    EXPECT_TRUE(media_in("batch") == media_in("by-hand"));
    EXPECT_TRUE(testing_support::names_in(dir.path("src-batch")).empty());
    std::vector<Lines> hand_rows = catalog_rows(dir.path("by-hand.tsv"));
    std::vector<Lines> batch_rows = catalog_rows(dir.path("batch.tsv"));
    for (auto* rows : {&hand_rows, &batch_rows}) {
        for (Lines& row : *rows)
            row[4] = fs::path(row[4]).filename().string();
    }
    EXPECT_EQ(batch_rows, hand_rows);
    ASSERT_FALSE(batch_rows.empty());
    EXPECT_EQ(batch_rows.back()[7], "moved") << "each source marked moved after its copy's line";
}

// --plan prints the series the write then makes, and touches no drive: its
// folder need not even be there.
TEST_P(SameAsTheDialogue, PlanPrintsTheSeriesTheWriteMakes)
{
    const Kind& k = GetParam();
    ASSERT_NO_FATAL_FAILURE(make_sources("src", k.file_count, k.largest, k.name_format));
    const std::vector<std::string> settings{std::string("--drive=out/") + k.drive, "--first=0",
        std::string("--format=") + k.format};
    std::vector<std::string> plan_args{"--plan"};
    plan_args.insert(plan_args.end(), settings.begin(), settings.end());
    plan_args.push_back("src/*");
    const PipedResult plan = run(plan_args);
    ASSERT_TRUE(plan.status.exited_with(0)) << statuses(plan);
    EXPECT_FALSE(dir.exists("out"));
    EXPECT_FALSE(dir.exists("zeb-catalog.tsv"));

    ASSERT_TRUE(dir.make_dir("out"));
    std::vector<std::string> write_args{"--write"};
    write_args.insert(write_args.end(), settings.begin(), settings.end());
    write_args.push_back("src/*");
    const PipedResult write = run(write_args);
    ASSERT_TRUE(write.status.exited_with(0)) << statuses(write);

    Lines expected{"diskette\tunits\tbytes\tpath"};
    for (const Lines& row : catalog_rows(dir.path("zeb-catalog.tsv")))
        expected.push_back(row[0] + "\t" + row[3] + "\t" + row[2] + "\t" + row[4]);
    EXPECT_EQ(split_lines(plan.out), expected);
    EXPECT_EQ(plan.err, write.out) << "one summary line per diskette, as the write's";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SameAsTheDialogue, ::testing::ValuesIn(kKinds),
    [](const auto& info) { return std::string(info.param.name); });

// A plan that cannot reach standard output (a full disk) fails and says so
// once, rather than ending well with the plan cut short.
TEST_F(Unattended, APlanThatCannotBeWrittenOutFails)
{
    ASSERT_NO_FATAL_FAILURE(make_sources("src", 5, 20000));
    RunOptions o;
    o.dir = dir.path();
    o.binary = "/bin/sh";
    o.args = {"-c", "exec \"$0\" --plan --drive='disks/d##.img' --format=160K 'src/*' > /dev/full", ZEB_BINARY};
    const PipedResult plan = run_piped(o, "");
    ASSERT_TRUE(plan.finished);
    EXPECT_TRUE(plan.status.exited_with(1)) << statuses(plan);
    EXPECT_EQ(plan.err.find("zeb: cannot write to standard output: " + std::string(std::strerror(ENOSPC)) + "\n"), 0u)
        << plan.err;
    EXPECT_EQ(plan.err.find("cannot write", plan.err.find("cannot write") + 1), std::string::npos)
        << "said once: " << plan.err;
}

// Files that no diskette of the format holds are listed once at the start
// and left; the others are placed, no empty medium is made, and the status
// is 3 for the write and the plan alike.
TEST_F(Unattended, FilesTooBigForTheFormatAreListedAndLeft)
{
    ASSERT_TRUE(dir.make_dir("src"));
    ASSERT_TRUE(dir.make_dir("usb"));
    ASSERT_TRUE(dir.write_file("src/BIG1.BIN", 163 * 1024));
    ASSERT_TRUE(dir.write_file("src/BIG2.BIN", 400 * 1024));
    ASSERT_TRUE(dir.write_file("src/A.BIN", 20000));
    ASSERT_TRUE(dir.write_file("src/B.BIN", 30000));
    for (const char* mode : {"--plan", "--write"}) {
        const PipedResult r = run({mode, "--drive=usb/DSKA####.IMG", "--format=160K", "--first=0", "src/*"});
        EXPECT_TRUE(r.status.exited_with(3)) << mode << " " << statuses(r);
        const Lines err = split_lines(r.err);
        std::vector<std::string> too_big;
        for (const std::string& line : err) {
            if (line.find("too big for a diskette of 313 units of 512 bytes") != std::string::npos)
                too_big.push_back(line);
        }
        EXPECT_EQ(too_big, (std::vector<std::string>{
            "zeb: " + dir.path("src/BIG2.BIN") + ": too big for a diskette of 313 units of 512 bytes (800 units)",
            "zeb: " + dir.path("src/BIG1.BIN") + ": too big for a diskette of 313 units of 512 bytes (326 units)"}))
            << mode << " " << r.err;
    }
    EXPECT_EQ(testing_support::names_in(dir.path("usb")), (std::vector<std::string>{"DSKA0000.IMG"}));
    EXPECT_EQ(medium_files(dir.path("usb/DSKA0000.IMG")).size(), 2u);
    EXPECT_TRUE(dir.exists("src/BIG1.BIN"));
}

// A move whose copy cannot be made safely: the file is reported, left out
// for the rest of the run and listed at the end, its source kept; the
// others are moved; status 1.
struct MoveFault {
    const char* name;
    std::function<void(const TempDir&)> make; // GOOD.BIN and the faulty file
    std::vector<std::string> files;
    long file_size_limit;
    const char* bad_source;  // kept
    const char* reason;      // on the file's line
};

void PrintTo(const MoveFault& c, std::ostream* os) { *os << c.name; }

class MoveFaults : public Unattended, public ::testing::WithParamInterface<MoveFault> { };

TEST_P(MoveFaults, LoseNothingAndLeaveTheFileOut)
{
    const MoveFault& c = GetParam();
    ASSERT_TRUE(dir.make_dir("s"));
    ASSERT_TRUE(dir.make_dir("out"));
    ASSERT_TRUE(dir.write_file("s/GOOD.BIN", 3000));
    ASSERT_NO_FATAL_FAILURE(c.make(dir));
    const std::string bad_before = testing_support::read_file(dir.path(c.bad_source));
    std::vector<std::string> args{"--move", "--drive=out/d#", "--format=40x512"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    RunOptions o;
    o.dir = dir.path();
    o.args = args;
    o.file_size_limit = c.file_size_limit;
    const PipedResult r = run_piped(o, "");
    EXPECT_TRUE(r.status.exited_with(1)) << statuses(r);
    EXPECT_FALSE(dir.exists("s/GOOD.BIN")) << "a complete copy is moved";
    EXPECT_EQ(testing_support::read_file(dir.path("out/d1/GOOD.BIN")), std::string(3000, 'x'));
    EXPECT_EQ(testing_support::read_file(dir.path(c.bad_source)), bad_before) << "its source is kept";
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("zeb: " + dir.path(c.bad_source) + ": not placed: its copy failed"), std::string::npos)
        << r.err;
    for (const std::string& name : testing_support::names_in(dir.path("out/d1")))
        EXPECT_NE(name[0], '.') << "temporary file left: " << name;
    const std::string catalog = testing_support::read_file(dir.path("zeb-catalog.tsv"));
    EXPECT_NE(catalog.find("\tGOOD.BIN\t3000\t"), std::string::npos) << catalog;
    // The comment line, the header, GOOD.BIN written, then moved.
    EXPECT_EQ(std::count(catalog.begin(), catalog.end(), '\n'), 4) << catalog;
    EXPECT_NE(catalog.find("\twritten\n"), std::string::npos) << catalog;
    EXPECT_NE(catalog.find("\tmoved\n"), std::string::npos) << catalog;
}

INSTANTIATE_TEST_SUITE_P(Faults, MoveFaults,
    ::testing::Values(
        MoveFault{"SameNameTwice",
            [](const TempDir& d) {
                ASSERT_TRUE(d.make_dir("t"));
                ASSERT_TRUE(d.write_file("t/GOOD.BIN", 2000));
            },
            {"s/*.BIN", "t/*.BIN"}, -1, "t/GOOD.BIN", "a file of this name was already copied"},
        MoveFault{"SourceIsItsDestination",
            [](const TempDir& d) {
                ASSERT_TRUE(d.make_dir("out/d1"));
                ASSERT_TRUE(d.write_file("out/d1/SELF.BIN", 2000));
            },
            {"s/*.BIN", "out/d1/SELF.BIN"}, -1, "out/d1/SELF.BIN", "destination is the source itself"},
        MoveFault{"DestinationIsADirectory",
            [](const TempDir& d) {
                ASSERT_TRUE(d.write_file("s/BAD.BIN", 2000));
                ASSERT_TRUE(d.make_dir("out/d1"));
                ASSERT_TRUE(d.make_dir("out/d1/BAD.BIN"));
            },
            {"s/*.BIN"}, -1, "s/BAD.BIN", "Is a directory"},
        MoveFault{"WriteFailsPartWay", [](const TempDir& d) { ASSERT_TRUE(d.write_file("s/BIG.BIN", 5000)); },
            {"s/*.BIN"}, 4096, "s/BIG.BIN", "File too large"}),
    [](const auto& info) { return std::string(info.param.name); });

// What is refused before anything is copied, and what a run says of its
// FILEs.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* said; // on standard error
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UnattendedUsage : public Unattended, public ::testing::WithParamInterface<UsageCase> { };

TEST_P(UnattendedUsage, IsRefusedBeforeAnyCopy)
{
    const UsageCase& c = GetParam();
    ASSERT_TRUE(dir.make_dir("src"));
    ASSERT_TRUE(dir.make_dir("out"));
    ASSERT_TRUE(dir.write_file("src/A.BIN", 100));
    const PipedResult r = run(c.args);
    EXPECT_TRUE(r.status.exited_with(c.status)) << statuses(r);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(testing_support::names_in(dir.path("out")).empty());
    EXPECT_FALSE(dir.exists("drive-A"));
    EXPECT_TRUE(dir.exists("src/A.BIN"));
}

INSTANTIATE_TEST_SUITE_P(Refusals, UnattendedUsage,
    ::testing::Values(
        UsageCase{"NoNumberedDriveWithoutATerminal", {"--move", "src/A.BIN"}, 2, "the drive must be numbered"},
        UsageCase{"NoFile", {"--write", "--drive=out/d#"}, 2, "needs at least one FILE"},
        UsageCase{"NotAFormat", {"--move", "--drive=out/d#", "--format=lots", "src/A.BIN"}, 2,
            "zeb: drive A: --format=lots is not a diskette format"},
        UsageCase{"NotANumber", {"--move", "--drive=out/d#", "--first=-1", "src/A.BIN"}, 2,
            "zeb: drive A: --first=-1 is not a diskette number"},
        UsageCase{"UnitsNoDiskette", {"--write", "--drive=out/d#", "--format=10x0", "src/A.BIN"}, 2,
            "zeb: Drive A: --format=10x0 has units no diskette has"},
        UsageCase{"UnitsNoDisketteInAPlan", {"--plan", "--drive=out/d#", "--format=40000x512", "src/A.BIN"}, 2,
            "zeb: Drive A: --format=40000x512 has more free units than a diskette holds"},
        UsageCase{"MissingFolder", {"--move", "--drive=nowhere/d#", "src/A.BIN"}, 1,
            "cannot be created: No such file or directory"},
        UsageCase{"NothingSelected", {"--move", "--drive=out/d#", "src/*.TXT", "src"}, 1, "zeb: no file selected"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Unattended, AFileThatMatchesNothingIsNamedAndTheRunGoesOn)
{
    ASSERT_TRUE(dir.make_dir("src"));
    ASSERT_TRUE(dir.make_dir("out"));
    ASSERT_TRUE(dir.write_file("src/A.BIN", 100));
    const PipedResult r = run({"--write", "--drive=out/d#", "src/*.TXT", "src/A.BIN", "src/*"});
    EXPECT_TRUE(r.status.exited_with(0)) << statuses(r);
    EXPECT_EQ(split_lines(r.err), (Lines{"zeb: src/*.TXT: no file matches",
        "zeb: " + dir.path("src/A.BIN") + ": selected already by " + dir.path("src/A.BIN")}));
    EXPECT_EQ(r.out, "diskette 1: " + dir.path("out/d1") + ": 1 files, 1 of 2847 units\n");
}

TEST_F(Unattended, MoreThanAThousandFilesAreRefused)
{
    ASSERT_TRUE(dir.make_dir("src"));
    ASSERT_TRUE(dir.make_dir("out"));
    for (int i = 0; i < 1001; ++i)
        ASSERT_TRUE(dir.write_file("src/f" + std::to_string(i), ""));
    const PipedResult r = run({"--write", "--drive=out/d#", "src/*"});
    EXPECT_TRUE(r.status.exited_with(2)) << statuses(r);
    EXPECT_EQ(split_lines(r.err), (Lines{"zeb: more than 1000 files with src/*: one run takes at most 1000"}));
    EXPECT_TRUE(testing_support::names_in(dir.path("out")).empty());
}

// On a terminal a drive that is not numbered is one diskette after another:
// the run waits for Enter before each after the first. A progress line
// stands on the terminal while a diskette is written and leaves no trace.
TEST_F(Unattended, ADriveThatIsNotNumberedWaitsForEnterOnATerminal)
{
    ASSERT_TRUE(dir.make_dir("src"));
    ASSERT_TRUE(dir.make_dir("a"));
    ASSERT_TRUE(dir.make_dir("kept"));
    ASSERT_TRUE(dir.write_file("src/ONE.BIN", 2048));
    ASSERT_TRUE(dir.write_file("src/TWO.BIN", 2000));
    PtyOptions o;
    o.dir = dir.path();
    o.args = {"--write", "--drive=a", "--format=4x512", "src/*"};
    PtySession session(o);
    ASSERT_TRUE(session.started());
    const std::string prompt = "Insert diskette #2 in " + dir.path("a") + " and press Enter";
    ASSERT_TRUE(session.wait_for_text(prompt)) << session.screen_dump();
    ASSERT_TRUE(session.wait_idle()) << session.screen_dump();
    EXPECT_TRUE(dir.exists("a/ONE.BIN"));
    EXPECT_FALSE(dir.exists("a/TWO.BIN"));
    fs::rename(dir.path("a/ONE.BIN"), dir.path("kept/ONE.BIN")); // the next diskette
    ASSERT_TRUE(session.send_key("\r"));
    ASSERT_TRUE(session.wait_exit()) << session.screen_dump();
    EXPECT_TRUE(session.exit_status().exited_with(0)) << session.screen_dump();
    EXPECT_EQ(testing_support::read_file(dir.path("a/TWO.BIN")), std::string(2000, 'x'));
    const Lines screen = session.lines();
    const Lines expected{"diskette 1: " + dir.path("a") + ": 1 files, 4 of 4 units", prompt,
        "diskette 2: " + dir.path("a") + ": 1 files, 4 of 4 units"};
    EXPECT_EQ(screen, expected) << session.screen_dump();
    EXPECT_NE(session.output().find("zeb: diskette 1: file 1 of 1, 0%"), std::string::npos) << "the progress line";
}

} // namespace
} // namespace e2e
