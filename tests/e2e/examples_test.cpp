// Every example in the man page's EXAMPLES section and in the README's
// sections on scripted use and unattended runs is run here as it is
// written: the documents hold no example that the table below does not
// run, and the table none that they do not show.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/dialogue.h"
#include "tests/support/mtools_run.h"
#include "tests/support/replace_all.h"
#include "tests/support/temp_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

using testing_support::read_file;
using testing_support::replace_all;

// A line of roff as the reader sees it.
std::string unroff(std::string line)
{
    // The replacements run in turn over the whole line, and "\e" has to come last. It leaves a
    // bare backslash, which an earlier rule could take for the start of another escape: "\e-"
    // would become "\-" and then "-". In the order used here the page's "\enac" ends as "\nnac",
    // backslash and n as two characters, which is how the table spells it for the shell's printf.
    replace_all(line, "\\(aq", "'");
    replace_all(line, "\\(dq", "\"");
    replace_all(line, "\\(ti", "~");
    replace_all(line, "\\-", "-");
    replace_all(line, "\\e", "\\");
    return line;
}

// The "$ " lines of the example blocks (.EX .. .EE) of the EXAMPLES section.
std::vector<std::string> man_examples()
{
    std::vector<std::string> found;
    std::istringstream page(read_file(ZEB_MAN_PAGE));
    // Both flags must hold before a "$ " line counts, so example blocks in other sections are
    // passed over.
    bool in_section = false;
    bool in_block = false;
    for (std::string line; std::getline(page, line);) {
        // rfind with position 0 is a prefix test. Any section heading sets the flag anew, so the
        // next ".SH" line ends the EXAMPLES section.
        if (line.rfind(".SH", 0) == 0)
            in_section = line == ".SH EXAMPLES";
        else if (in_section && line == ".EX")
            in_block = true;
        else if (line == ".EE")
            in_block = false;
        else if (in_section && in_block && line.rfind("$ ", 0) == 0)
            found.push_back(unroff(line.substr(2)));
    }
    return found;
}

// The indented code lines of the README's sections on scripted use and
// unattended runs.
std::vector<std::string> readme_examples()
{
    std::vector<std::string> found;
    std::istringstream readme(read_file(ZEB_README));
    bool in_section = false;
    for (std::string line; std::getline(readme, line);) {
        // A "### " heading does not match, since its third character is '#' and not a blank, so
        // subsections stay within their section. Only the two headings named here open one; any
        // other "## " line closes it.
        if (line.rfind("## ", 0) == 0)
            in_section = line == "## Scripted use" || line == "## Unattended runs";
        else if (in_section && line.rfind("    ", 0) == 0 && line.find_first_not_of(' ') != std::string::npos)
            found.push_back(line.substr(4));
    }
    return found;
}

// What an example did, and where.
struct Ran {
    // A reference, so the TempDir must outlive the Ran. The checks look into the directory through
    // it after the program has ended.
    const TempDir& dir;
    ExitStatus status;
    std::string shown; // standard output, or the screen's lines
    std::string err;   // standard error, of a run without a terminal
};

// The command must equal the documents' text to the character, because
// EveryExampleOfTheDocumentsIsRun compares strings. An entry with keys must also be a simple
// command that split_command can take apart: pipes and redirections need the shell, and so empty
// keys.
struct Example {
    std::string command;
    std::function<void(const TempDir&)> prepare; // what stands there first
    std::string keys; // typed on a terminal one by one; empty: run by the shell, no terminal
    int status;
    std::function<void(const Ran&)> check;
};

// A failed ASSERT leaves only this function. The test sees it through the ASSERT_NO_FATAL_FAILURE
// around prepare.
void two_text_files(const TempDir& d)
{
    ASSERT_TRUE(d.write_file("A.TXT", 3000));
    ASSERT_TRUE(d.write_file("B.TXT", 1000));
}

// The sizes run from 400000 to 404000 bytes, 2010000 in all. A 1.44M diskette has 2847 units of
// 512 bytes, or 1457664 bytes, so three of the files fit and four do not. That is why the --write
// example expects a second image.
void sources(const TempDir& d)
{
    ASSERT_TRUE(d.make_dir("src"));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(d.write_file("src/f" + std::to_string(i), static_cast<std::size_t>(400000 + 1000 * i)));
}

// The pattern, Enter as a terminal sends it, and "n" for no more files. Each entry adds the keys
// for its diskette.
const std::string kDriveKeys = "*.TXT\rn";

// A series written by the dialogue with no terminal: `files` files of
// 100 000 bytes, one to a 160K image of disks/disk##.img (or a numbered
// directory), catalogued in zeb-catalog.tsv.
void written_series(const TempDir& d, int files, const char* drive)
{
    ASSERT_TRUE(d.make_dir("disks"));
    // Input from a pipe ends the line with "\n" where a terminal sends "\r". Each file then adds
    // one "aw", the answers for one diskette, so three files give "*.BIN", a newline and
    // "nawawaw". Two files of 100000 bytes exceed the 163840 bytes of a 160K diskette, so the
    // number of files is also the number of diskettes.
    std::string keys = "*.BIN\nn";
    for (int i = 1; i <= files; ++i) {
        ASSERT_TRUE(d.write_file("F" + std::to_string(i) + ".BIN", 100000));
        keys += "aw";
    }
    RunOptions o;
    o.dir = d.path();
    o.env = {{"ZEB_DRIVE_A", drive}, {"ZEB_FORMAT_A", "160K"}};
    ASSERT_TRUE(run_piped(o, keys).status.exited_with(0));
}

// The table is built afresh at each call and in the same order, which lets RunExample pick its
// entry by index.
std::vector<Example> examples()
{
    return {
        {"zeb", two_text_files, kDriveKeys + "ac", 0,
            [](const Ran& r) { EXPECT_TRUE(r.dir.exists("drive-A")); }},
        {"printf '*.TXT\\nnac' | zeb", two_text_files, "", 0,
            [](const Ran& r) { EXPECT_NE(r.shown.find("All files have been allocated."), std::string::npos); }},
        {"printf '*.TXT\\nnae' | zeb > zeb.log", two_text_files, "", 0,
            [](const Ran& r) {
                // Nothing echoes input that comes from a pipe, so the pattern can stand in the log
                // only because the program wrote it there. The line breaks on both sides of the
                // searched text make it match a whole line.
                const std::string log = testing_support::read_file(r.dir.path("zeb.log"));
                EXPECT_NE(log.find("\n1 -> Specify files to consider: *.TXT\n"), std::string::npos) << log;
                EXPECT_NE(log.find("\n2 files have not been allocated.\n"), std::string::npos) << log;
            }},
        {"ZEB_DRIVE_A=/media/floppy ZEB_DRIVE_B=~/disks/b ZEB_FORMAT_B=720K zeb",
            [](const TempDir& d) {
                two_text_files(d);
                ASSERT_TRUE(d.make_dir("floppy"));
                ASSERT_TRUE(d.make_dir("disks"));
                ASSERT_TRUE(d.make_dir("disks/b"));
            },
            kDriveKeys + "bw", 0,
            [](const Ran& r) {
                EXPECT_TRUE(r.dir.exists("disks/b/A.TXT"));
                // 720K is 1440 sectors of 512 bytes. The boot sector, two FATs of 3 sectors and a
                // root directory of 7 take 14, and the 1426 left make 713 units of 1024 bytes.
                EXPECT_NE(r.shown.find("(in B:, 713 AllocUnits, 1024 bytes in each)"), std::string::npos) << r.shown;
            }},
        {"zeb --check zeb-catalog.tsv",
            [](const TempDir& d) {
                two_text_files(d);
                // The catalog to be checked has to exist first, so a piped run in the same
                // directory writes it.
                RunOptions o;
                o.dir = d.path();
                ASSERT_TRUE(run_piped(o, "*.TXT\nnaw").status.exited_with(0));
            },
            "", 0, [](const Ran& r) { EXPECT_NE(r.shown.find("2 intact"), std::string::npos) << r.shown; }},
        {"zeb --check zeb-catalog.tsv --diskette 2", [](const TempDir& d) { written_series(d, 3, "disks/disk##"); },
            "", 0,
            [](const Ran& r) {
                // Three diskettes are in the catalog with one file each. A count of one shows that
                // --diskette limited the check to number 2.
                EXPECT_NE(r.shown.find("1 file: 1 intact"), std::string::npos) << r.shown;
            }},
        {"zeb --check zeb-catalog.tsv --at '/media/usb/disk##.img'",
            [](const TempDir& d) {
                written_series(d, 2, "disks/disk##.img");
                // After the rename nothing is left at the place the images were written to, so
                // they can be found intact only through --at.
                fs::rename(d.path("disks"), d.path("usb"));
            },
            "", 0, [](const Ran& r) { EXPECT_NE(r.shown.find("2 files: 2 intact"), std::string::npos) << r.shown; }},
        {"zeb --rebuild zeb-catalog.tsv --diskette 7 --at 'disks/disk##.img'",
            [](const TempDir& d) {
                written_series(d, 7, "disks/disk##.img");
                // Only the image goes; its source F7.BIN stays. The image's presence after the run
                // is then the work of --rebuild.
                fs::remove(d.path("disks/disk07.img"));
            },
            "", 0, [](const Ran& r) { EXPECT_TRUE(r.dir.exists("disks/disk07.img")); }},
        {"ZEB_DRIVE_A='disks/disk##.img' ZEB_FORMAT_A=1.44M zeb",
            [](const TempDir& d) {
                two_text_files(d);
                ASSERT_TRUE(d.make_dir("disks"));
            },
            kDriveKeys + "aw", 0, [](const Ran& r) { EXPECT_TRUE(r.dir.exists("disks/disk01.img")); }},
        {"ZEB_DRIVE_A='usb/DSKA####.IMG' ZEB_FIRST_NUMBER=0 zeb",
            [](const TempDir& d) {
                two_text_files(d);
                // The number fills as many digits as there are '#' signs: a first number of 0
                // gives DSKA0000.IMG, and the label DISK# in the next entry gives DISK0.
                ASSERT_TRUE(d.make_dir("usb"));
            },
            kDriveKeys + "aw", 0, [](const Ran& r) { EXPECT_TRUE(r.dir.exists("usb/DSKA0000.IMG")); }},
        {"ZEB_DRIVE_A='usb/DSKA####.IMG' ZEB_FIRST_NUMBER=0 ZEB_LABEL_A='DISK#' zeb",
            [](const TempDir& d) {
                two_text_files(d);
                ASSERT_TRUE(d.make_dir("usb"));
            },
            kDriveKeys + "aw", 0,
            [](const Ran& r) {
                const testing_support::ToolRun label = testing_support::run_tool({"mlabel", "-s", "-i", r.dir.path("usb/DSKA0000.IMG")});
                EXPECT_NE(label.output.find("DISK0"), std::string::npos) << label.output;
            }},
        {"ZEB_DRIVE_A='dos/disk##.img' ZEB_NAMES_A=dos ZEB_LABEL_A='DISK##' zeb",
            [](const TempDir& d) {
                ASSERT_TRUE(d.write_file("Annual report.TXT", 3000));
                ASSERT_TRUE(d.make_dir("dos"));
            },
            "*.TXT\rnaw", 0,
            [](const Ran& r) {
                const std::string image = r.dir.path("dos/disk01.img");
                // The long name has a blank and more than eight characters, so its DOS form drops
                // the blank, keeps six letters in capitals and adds ~1.
                EXPECT_EQ(testing_support::mdir_root_names(image), (std::vector<std::string>{"ANNUAL~1.TXT"}));
                const testing_support::ToolRun label = testing_support::run_tool({"mlabel", "-s", "-i", image});
                EXPECT_NE(label.output.find("DISK01"), std::string::npos) << label.output;
                EXPECT_TRUE(testing_support::fsck_clean(image));
            }},
        {"zeb --plan --drive='usb/DSKA####.IMG' --first=0 --format=1.44M src/* > plan.tsv", sources, "", 0,
            [](const Ran& r) {
                const std::string plan = testing_support::read_file(r.dir.path("plan.tsv"));
                EXPECT_EQ(plan.rfind("diskette\tunits\tbytes\tpath\n1\t", 0), 0u) << plan;
                // With --plan the table goes to standard output and the summary to standard error,
                // so the redirection catches the table alone. The summary gives the full path
                // although the command names a relative one. The folder usb is not prepared, and
                // must not appear.
                EXPECT_EQ(r.err.rfind("diskette 1: " + r.dir.path("usb/DSKA0000.IMG") + ": ", 0), 0u) << r.err;
                EXPECT_FALSE(r.dir.exists("usb"));
            }},
        {"zeb --write --drive='usb/DSKA####.IMG' --first=0 --format=1.44M src/*",
            [](const TempDir& d) {
                sources(d);
                ASSERT_TRUE(d.make_dir("usb"));
            },
            "", 0,
            [](const Ran& r) {
                EXPECT_TRUE(r.dir.exists("usb/DSKA0000.IMG"));
                EXPECT_TRUE(r.dir.exists("usb/DSKA0001.IMG"));
                EXPECT_EQ(r.shown.rfind("diskette 1: " + r.dir.path("usb/DSKA0000.IMG") + ": ", 0), 0u) << r.shown;
            }},
        {"printf '\"my files/*\"\\nnawawaw' | ZEB_DRIVE_A='disks/disk##' zeb > zeb.log",
            [](const TempDir& d) {
                ASSERT_TRUE(d.make_dir("my files"));
                ASSERT_TRUE(d.make_dir("disks"));
                // Each file is expected on a diskette of its own, which is why the command answers
                // "aw" three times.
                for (const char* name : {"my files/1.BIN", "my files/2.BIN", "my files/3.BIN"})
                    ASSERT_TRUE(d.write_file(name, 1024 * 1024));
            },
            "", 0,
            [](const Ran& r) {
                for (const char* disk : {"disks/disk01", "disks/disk02", "disks/disk03"})
                    EXPECT_EQ(testing_support::names_in(r.dir.path(disk)).size(), 1u) << disk;
                const std::string log = testing_support::read_file(r.dir.path("zeb.log"));
                EXPECT_NE(log.find("\n1 -> Specify files to consider: \"my files/*\"\n"), std::string::npos) << log;
                EXPECT_NE(log.find("\nAll files have been allocated.\n"), std::string::npos) << log;
            }},
    };
}

// Paths that name the reader's own machine, made the test's.
std::string on_the_test_machine(std::string command, const TempDir& dir)
{
    replace_all(command, "/media/floppy", dir.path("floppy"));
    replace_all(command, "/media/usb", dir.path("usb"));
    // The terminal runs have no shell to expand "~", and a shell would expand it to the real home
    // directory. The path goes in without quotes, so it must hold no blank, or the command would
    // split there.
    replace_all(command, "~/", dir.path() + "/");
    return command;
}

// A simple command, NAME=value words and then zeb with its arguments, as
// the shell would split it (single quotes only).
void split_command(const std::string& command, RunOptions& o)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    // Tells an empty quoted word from no word at all: '' yields a word, while a run of blanks
    // yields none.
    bool has_word = false;
    // The blank added at the end closes the last word, which would otherwise never be stored.
    for (char c : command + " ") {
        if (c == '\'') {
            quoted = !quoted;
            has_word = true;
        } else if (c == ' ' && !quoted) {
            if (has_word)
                words.push_back(word);
            word.clear();
            has_word = false;
        } else {
            word += c;
            has_word = true;
        }
    }
    std::size_t at = 0;
    // Leading words with '=' become settings, cut at their first '=' so that a value may hold more
    // of them. The search for '=' comes before words[at][0] and so rules out an empty word. For
    // "ZEB_DRIVE_A='disks/disk##.img' ZEB_FORMAT_A=1.44M zeb" two settings are stored, the loop
    // stops at index 2, and no arguments remain.
    for (; at < words.size() && words[at].find('=') != std::string::npos && words[at][0] != '-'; ++at)
        o.env.emplace_back(words[at].substr(0, words[at].find('=')), words[at].substr(words[at].find('=') + 1));
    ASSERT_LT(at, words.size());
    ASSERT_EQ(words[at], "zeb");
    o.args.assign(words.begin() + static_cast<std::ptrdiff_t>(at) + 1, words.end());
}

// The checks here are EXPECT because gtest's ASSERT macros can only be used in functions that
// return void.
Ran run_example(const Example& e, const TempDir& dir)
{
    Ran ran{dir, {}, "", ""};
    const std::string command = on_the_test_machine(e.command, dir);
    RunOptions o;
    o.dir = dir.path();
    if (e.keys.empty()) {
        o.binary = "/bin/sh";
        // The directory travels in the environment and is not pasted into the script, so its
        // characters need no quoting. Put first in PATH, it makes the plain word "zeb" find the
        // built program, also inside a pipeline.
        o.env = {{"ZEB_BIN_DIR", fs::path(ZEB_BINARY).parent_path().string()}};
        o.args = {"-c", "PATH=\"$ZEB_BIN_DIR:$PATH\"; export PATH; " + command};
        const PipedResult r = run_piped(o, "", std::chrono::milliseconds(20000));
        EXPECT_TRUE(r.finished) << e.command;
        ran.status = r.status;
        ran.shown = r.out;
        ran.err = r.err;
        return ran;
    }
    PtyOptions p;
    p.dir = dir.path();
    split_command(command, p);
    PtySession session(p);
    // Keys are sent only once the first prompt is up and the output has settled.
    EXPECT_TRUE(session.wait_for_text("1 -> Specify files to consider:")) << session.screen_dump();
    EXPECT_TRUE(session.wait_idle()) << session.screen_dump();
    EXPECT_TRUE(session.type(e.keys)) << session.screen_dump();
    EXPECT_TRUE(session.wait_exit()) << session.screen_dump();
    ran.status = session.exit_status();
    // ran.err stays empty on this path; what the terminal shows is all in ran.shown.
    for (const std::string& line : session.lines())
        ran.shown += line + "\n";
    return ran;
}

// The comparison goes both ways, by exact text. Sets are used, so a command that both documents
// show needs only one entry in the table.
TEST(Examples, EveryExampleOfTheDocumentsIsRun)
{
    std::vector<std::string> shown = man_examples();
    // The minimum catches a parser that no longer finds its section, say after a renamed heading.
    // An empty list would let the first loop below pass without comparing anything.
    ASSERT_GE(shown.size(), 10u) << "the man page's examples";
    const std::vector<std::string> readme = readme_examples();
    ASSERT_GE(readme.size(), 5u) << "the README's examples";
    shown.insert(shown.end(), readme.begin(), readme.end());
    std::set<std::string> run;
    for (const Example& e : examples())
        run.insert(e.command);
    for (const std::string& command : shown)
        EXPECT_EQ(run.count(command), 1u) << "an example no test runs: " << command;
    const std::set<std::string> in_documents(shown.begin(), shown.end());
    for (const std::string& command : run)
        EXPECT_EQ(in_documents.count(command), 1u) << "no longer in the documents: " << command;
}

class RunExample : public ::testing::TestWithParam<std::size_t> { };

TEST_P(RunExample, DoesWhatItsTextSays)
{
    const Example e = examples()[GetParam()];
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // A failed preparation ends the test here, before the program is run on an incomplete
    // directory.
    ASSERT_NO_FATAL_FAILURE(e.prepare(dir));
    const Ran ran = run_example(e, dir);
    EXPECT_TRUE(ran.status.exited_with(e.status))
        << e.command << ": code " << ran.status.code << " signal " << ran.status.signal << "\n" << ran.shown;
    e.check(ran);
    // A plan writes its summary to standard error even when it succeeds. The other examples must
    // leave it empty.
    if (e.command.find("--plan") == std::string::npos) {
        EXPECT_EQ(ran.err, "") << e.command;
    }
}

// Range leaves out its end, so the indexes run from 0 to size() - 1, and a new table entry gets
// its test without a change here.
INSTANTIATE_TEST_SUITE_P(Documents, RunExample, ::testing::Range<std::size_t>(0, examples().size()));

} // namespace
} // namespace e2e
