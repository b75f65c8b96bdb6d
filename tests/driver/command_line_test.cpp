/*
 * Checks the command line parser, the usage text and the man page against tables of expected
 * results. Each parser table is walked by a loop that sends its arguments through one helper,
 * which builds an argument vector like main's, and compares the request, the argument named and
 * the values parsed. A refused line must give both the usage error and the exact argument to
 * blame. The later tests take the format names from the media code's own list, so a format added
 * there must also appear in the usage text and the man page.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "media/disk_format.h"
#include "tests/support/temp_dir.h"

namespace {

using driver::Request;

// One line and its expected result. The argument must be null where `refused` is null, as for a
// plain run or --help.
struct ParseCase {
    std::vector<const char*> args; // after the program's name
    Request request;
    const char* refused; // the argument a usage error names, or the catalogue of a check
    bool is_operand_missing = false;
};

// The parsed line of `args` (after the program's name).
driver::CommandLine parsed(const std::vector<const char*>& args)
{
    // The parsed line points into its argument vector (the files of an
    // unattended run), as into main's: the vector lives until the next parse.
    static std::vector<const char*> argv;
    // The program's name comes first, as in main's vector. argc is taken before the closing null
    // is pushed, so {"-h"} gives argc 2 and a vector of three pointers, with argv[argc] null.
    argv.assign({"zeb"});
    argv.insert(argv.end(), args.begin(), args.end());
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    return driver::parse_command_line(argc, argv.data());
}

// The arguments as one text for failure messages, each in quotes so that an empty one still shows,
// as ''.
std::string shown(const std::vector<const char*>& args)
{
    std::string text;
    for (const char* a : args)
        text += std::string(" '") + a + "'";
    return text;
}

// Options match exactly, in case and in full. With --help, --version or their short forms, the
// first argument after the option is the one refused: "-V x y" names x. A line that starts with an
// operand is refused at that operand, so "x --help" names x.
TEST(ParseCommandLine, OptionsAloneAnswerAndEverythingElseIsRefused)
{
    const ParseCase cases[] = {
        {{}, Request::run, nullptr},
        {{"--help"}, Request::help, nullptr},
        {{"-h"}, Request::help, nullptr},
        {{"--version"}, Request::version, nullptr},
        {{"-V"}, Request::version, nullptr},
        {{"-v"}, Request::usage_error, "-v"},
        {{"--HELP"}, Request::usage_error, "--HELP"},
        {{"--hel"}, Request::usage_error, "--hel"}, // no abbreviations
        {{"--help="}, Request::usage_error, "--help="},
        {{"-hV"}, Request::usage_error, "-hV"},
        {{"-"}, Request::usage_error, "-"},
        {{"--"}, Request::usage_error, "--"},
        {{""}, Request::usage_error, ""},
        {{"*.TXT"}, Request::usage_error, "*.TXT"},
        {{"--help", "--version"}, Request::usage_error, "--version"},
        {{"-V", "x", "y"}, Request::usage_error, "x"},
        {{"x", "--help"}, Request::usage_error, "x"},
        {{"--check", "zeb-catalog.tsv"}, Request::check, "zeb-catalog.tsv"},
        {{"--check", "-"}, Request::check, "-"},
        {{"--check", "--help"}, Request::check, "--help"}, // an operand, whatever it reads
        {{"--check"}, Request::usage_error, "--check", true},
        {{"--check", "a", "b"}, Request::usage_error, "b"},
        {{"--check=a"}, Request::usage_error, "--check=a"},
        {{"-c", "a"}, Request::usage_error, "-c"},
        {{"--help", "--check", "a"}, Request::usage_error, "--check"},
    };
    for (const ParseCase& c : cases) {
        const driver::CommandLine got = parsed(c.args);
        const std::string what = shown(c.args);
        EXPECT_EQ(got.request, c.request) << what;
        EXPECT_EQ(got.is_operand_missing(), c.is_operand_missing) << what;
        if (c.refused == nullptr) {
            EXPECT_EQ(got.argument, nullptr) << what;
        } else {
            // An ASSERT leaves the whole test, so the rows after a failing one are not tried.
            ASSERT_NE(got.argument, nullptr) << what;
            EXPECT_STREQ(got.argument, c.refused) << what;
        }
    }
}

// A line the parser accepts, with the ranges it must give in the order they were typed. An empty
// list stands for no --diskette, and a null `at` for no --at.
struct ModeCase {
    std::vector<const char*> args;
    Request request;
    std::vector<catalogue::DisketteRange> diskettes;
    const char* at;
};

// A value may follow its option as the next argument or after '='. One number n becomes the range
// n to n, so "007" gives {7, 7}, while "3-7" gives {3, 7}. The argument after --at is its value
// whatever it reads: in "--at --diskette --diskette 4294967295" the first --diskette is the place
// and the second is the option. 4294967295 is the largest number taken.
TEST(ParseCommandLine, CheckAndRebuildTakeDiskettesAndAPlace)
{
    const ModeCase cases[] = {
        {{"--check", "c.tsv", "--diskette", "3"}, Request::check, {{3, 3}}, nullptr},
        {{"--check", "c.tsv", "--diskette=3-7", "--diskette", "9"}, Request::check, {{3, 7}, {9, 9}}, nullptr},
        {{"--check", "c.tsv", "--diskette", "007", "--at", "usb"}, Request::check, {{7, 7}}, "usb"},
        {{"--check", "c.tsv", "--at=usb/disk##.img"}, Request::check, {}, "usb/disk##.img"},
        {{"--check", "c.tsv", "--at", "--diskette", "--diskette", "4294967295"}, Request::check,
         {{4294967295u, 4294967295u}}, "--diskette"},
        {{"--check", "c.tsv", "--diskette", "2-2"}, Request::check, {{2, 2}}, nullptr},
        {{"--rebuild", "c.tsv", "--diskette", "5", "--at", "new.img"}, Request::rebuild, {{5, 5}}, "new.img"},
        {{"--rebuild", "c.tsv", "--at", "d##", "--diskette=5"}, Request::rebuild, {{5, 5}}, "d##"},
    };
    for (const ModeCase& c : cases) {
        const driver::CommandLine got = parsed(c.args);
        ASSERT_EQ(got.request, c.request) << shown(c.args);
        EXPECT_STREQ(got.argument, "c.tsv") << shown(c.args);
        // Stops at a wrong count, so that the loop doesn't compare ranges the parser never filled.
        ASSERT_EQ(got.diskettes.count, static_cast<int>(c.diskettes.size())) << shown(c.args);
        for (std::size_t i = 0; i < c.diskettes.size(); ++i) {
            EXPECT_EQ(got.diskettes.ranges[i].first, c.diskettes[i].first) << shown(c.args);
            EXPECT_EQ(got.diskettes.ranges[i].last, c.diskettes[i].last) << shown(c.args);
        }
        if (c.at == nullptr)
            EXPECT_EQ(got.at, nullptr) << shown(c.args);
        else
            EXPECT_STREQ(got.at, c.at) << shown(c.args);
    }
}

// A line of the check or rebuild modes that must be refused, with the reason and the argument to
// name.
struct RefusalCase {
    std::vector<const char*> args;
    driver::Refusal refusal;
    const char* refused;
};

// A missing value names its option, but a malformed one names the value itself: "--diskette 7-3"
// names 7-3, since a range may not run backwards. An empty --at counts as missing, while an empty
// --diskette is a bad number, and "--diskette= 2" doesn't take the 2 as its value. 4294967296 is
// one past the largest number. What --rebuild lacks as a whole, a single diskette or a place, is
// reported against --rebuild.
TEST(ParseCommandLine, WhatTheModesCannotTakeIsRefusedAndNamed)
{
    using driver::Refusal;
    const RefusalCase cases[] = {
        {{"--check", "c", "--diskette"}, Refusal::operand_missing, "--diskette"},
        {{"--check", "c", "--at"}, Refusal::operand_missing, "--at"},
        {{"--check", "c", "--at="}, Refusal::operand_missing, "--at"},
        {{"--check", "c", "--at", "", "--diskette", "1"}, Refusal::operand_missing, "--at"},
        {{"--check", "c", "--diskette", "0"}, Refusal::bad_diskette, "0"},
        {{"--check", "c", "--diskette", "x"}, Refusal::bad_diskette, "x"},
        {{"--check", "c", "--diskette", "-3"}, Refusal::bad_diskette, "-3"},
        {{"--check", "c", "--diskette", "3-"}, Refusal::bad_diskette, "3-"},
        {{"--check", "c", "--diskette", "7-3"}, Refusal::bad_diskette, "7-3"},
        {{"--check", "c", "--diskette", "1-2-3"}, Refusal::bad_diskette, "1-2-3"},
        {{"--check", "c", "--diskette", "4294967296"}, Refusal::bad_diskette, "4294967296"},
        {{"--check", "c", "--diskette", ""}, Refusal::bad_diskette, ""},
        {{"--check", "c", "--diskette=", "2"}, Refusal::bad_diskette, ""},
        {{"--check", "c", "--at", "a", "--at", "b"}, Refusal::repeated, "--at"},
        {{"--check", "c", "--at", "usb/disk01.img"}, Refusal::at_needs_diskette, "usb/disk01.img"},
        {{"--check", "c", "--atx", "a"}, Refusal::unexpected, "--atx"},
        {{"--check", "c", "--diskettes", "1"}, Refusal::unexpected, "--diskettes"},
        {{"--check", "c", "extra"}, Refusal::unexpected, "extra"},
        {{"--help", "--diskette", "1"}, Refusal::unexpected, "--diskette"},
        {{"--rebuild"}, Refusal::operand_missing, "--rebuild"},
        {{"--rebuild", "c", "--at", "x.img"}, Refusal::needs_one_diskette, "--rebuild"},
        {{"--rebuild", "c", "--diskette", "1-2", "--at", "x.img"}, Refusal::needs_one_diskette, "--rebuild"},
        {{"--rebuild", "c", "--diskette", "1", "--diskette", "2", "--at", "x"}, Refusal::needs_one_diskette,
         "--rebuild"},
        {{"--rebuild", "c", "--diskette", "1"}, Refusal::needs_at, "--rebuild"},
    };
    for (const RefusalCase& c : cases) {
        const driver::CommandLine got = parsed(c.args);
        EXPECT_EQ(got.request, Request::usage_error) << shown(c.args);
        EXPECT_EQ(got.refusal, c.refusal) << shown(c.args);
        ASSERT_NE(got.argument, nullptr) << shown(c.args);
        EXPECT_STREQ(got.argument, c.refused) << shown(c.args);
    }
    // The <= gives one --diskette more than the limit. All of them name diskette 1, so repeats
    // count towards the limit and are not merged.
    std::vector<const char*> many{"--check", "c"};
    for (int i = 0; i <= catalogue::kMaxDisketteRanges; ++i) {
        many.push_back("--diskette");
        many.push_back("1");
    }
    EXPECT_EQ(parsed(many).refusal, driver::Refusal::too_many_diskettes);
}

// The unattended modes: settings before the FILEs, each once, with its value
// after '='; every argument from the first operand (or after "--") a FILE.
struct UnattendedCase {
    std::vector<const char*> args;
    Request request;
    std::vector<const char*> files;
    // Indexed like the parser's own settings, so the order matters. An accepted row needs one
    // entry for each setting; a refused row leaves the list empty.
    std::vector<const char*> settings; // drive, format, first, catalog; null where not given
    const char* refused = nullptr;
    // The default reason, so a refused row spells out its reason only when it is another one.
    driver::Refusal refusal = driver::Refusal::unexpected;
};

// A setting may stand before the mode as well as after it. "--drive=" gives an empty string, which
// differs from the null of a setting not given. "--" is dropped and makes the rest files, so
// "--drive=x" after it is a file, and a lone "-" is a file too. When no file follows, the last
// argument is named: "--plan --drive=x" names --drive=x.
TEST(ParseCommandLine, UnattendedModesTakeSettingsThenFiles)
{
    using driver::Refusal;
    const UnattendedCase cases[] = {
        {{"--write", "a"}, Request::write, {"a"}, {nullptr, nullptr, nullptr, nullptr}},
        {{"--move", "a", "b"}, Request::move, {"a", "b"}, {nullptr, nullptr, nullptr, nullptr}},
        {{"--plan", "--drive=d##", "--format=1.44M", "--first=0", "--catalog=-", "x"}, Request::plan, {"x"},
         {"d##", "1.44M", "0", "-"}},
        {{"--drive=d", "--write", "a"}, Request::write, {"a"}, {"d", nullptr, nullptr, nullptr}},
        {{"--write", "--drive=", "a"}, Request::write, {"a"}, {"", nullptr, nullptr, nullptr}},
        {{"--write", "--", "--drive=x", "-"}, Request::write, {"--drive=x", "-"}, {nullptr, nullptr, nullptr, nullptr}},
        {{"--write", "a", "--drive=x"}, Request::write, {"a", "--drive=x"}, {nullptr, nullptr, nullptr, nullptr}},
        {{"--write", "-"}, Request::write, {"-"}, {nullptr, nullptr, nullptr, nullptr}},
        {{"--write"}, Request::usage_error, {}, {}, "--write", Refusal::no_files},
        {{"--plan", "--drive=x"}, Request::usage_error, {}, {}, "--drive=x", Refusal::no_files},
        {{"--write", "--write", "a"}, Request::usage_error, {}, {}, "--write"},
        {{"--write", "--plan", "a"}, Request::usage_error, {}, {}, "--plan"},
        {{"--write", "--drive", "d", "a"}, Request::usage_error, {}, {}, "--drive", Refusal::value_missing},
        {{"--write", "--drive=a", "--drive=b", "f"}, Request::usage_error, {}, {}, "--drive=b", Refusal::given_twice},
        {{"--write", "--drives=a", "f"}, Request::usage_error, {}, {}, "--drives=a"},
        {{"--write", "-x", "f"}, Request::usage_error, {}, {}, "-x"},
        {{"--drive=a", "f"}, Request::usage_error, {}, {}, "--drive=a", Refusal::needs_mode},
        {{"--help", "--drive=a"}, Request::usage_error, {}, {}, "--drive=a"},
        {{"--check", "c", "--format=x"}, Request::usage_error, {}, {}, "--format=x"},
        {{"--write", "--check", "c"}, Request::usage_error, {}, {}, "--check"},
    };
    for (const UnattendedCase& c : cases) {
        const driver::CommandLine got = parsed(c.args);
        const std::string what = shown(c.args);
        ASSERT_EQ(got.request, c.request) << what;
        // Refused rows end here, since their empty settings list would be indexed out of bounds
        // below.
        if (c.request == Request::usage_error) {
            ASSERT_NE(got.argument, nullptr) << what;
            EXPECT_STREQ(got.argument, c.refused) << what;
            EXPECT_EQ(got.refusal, c.refusal) << what;
            continue;
        }
        // The count must match before the loop below may index the parser's files.
        ASSERT_EQ(got.file_count, static_cast<int>(c.files.size())) << what;
        for (std::size_t i = 0; i < c.files.size(); ++i)
            EXPECT_STREQ(got.files[i], c.files[i]) << what;
        for (int i = 0; i < driver::kSettingCount; ++i) {
            if (c.settings[static_cast<std::size_t>(i)] == nullptr)
                EXPECT_EQ(got.settings[i], nullptr) << what << " setting " << i;
            else
                EXPECT_STREQ(got.settings[i], c.settings[static_cast<std::size_t>(i)]) << what << " setting " << i;
        }
    }
}

// With argc 0 there isn't even a program's name to skip. The parser must treat this as a line
// without arguments and not step past the closing null.
TEST(ParseCommandLine, NoArgumentVectorAtAllRuns)
{
    const char* argv[] = {nullptr};
    EXPECT_EQ(driver::parse_command_line(0, argv).request, Request::run);
}

// The format names the drive settings accept, as the platform lists them.
std::vector<std::string> format_names()
{
    // The list is written as prose, so commas become spaces, the text is split at white space and
    // the word "or" is dropped: "A, B or C" gives A, B and C.
    std::vector<std::string> names;
    std::string list = media::kFormatNames;
    for (char& c : list) {
        if (c == ',')
            c = ' ';
    }
    std::istringstream words(list);
    for (std::string word; words >> word;) {
        if (word != "or")
            names.push_back(word);
    }
    return names;
}

// The usage text must name each format the settings accept, and show without wrapping on a screen
// of 80 columns.
TEST(Usage, NamesEveryFormatAndFitsTheScreen)
{
    const std::string usage = driver::usage_text();
    const std::vector<std::string> names = format_names();
    // Guards the loop below, which would pass without checking a thing if the list came out empty.
    ASSERT_GE(names.size(), 9u) << media::kFormatNames;
    for (const std::string& name : names)
        EXPECT_NE(usage.find(name), std::string::npos) << name;

    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) {
        // getline has removed the newline, so a line may hold 79 characters at most. Tabs are
        // refused as well, because one counts as a single character here but can take up several
        // columns.
        EXPECT_LT(line.size(), 80u) << line;
        EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    }
}

// --help lists every option with what it takes, and the exit statuses of
// the unattended runs.
TEST(Usage, ListsEveryOption)
{
    const std::string usage = driver::usage_text();
    // Each text must occur exactly as written, spacing included, but may stand anywhere in the
    // usage text.
    for (const char* option : {"-h, --help", "-V, --version", "--check CATALOG", "--write", "--move", "--plan",
                               "--drive=PATH", "--format=FORMAT", "--first=N", "--catalog=FILE",
                               "zeb --write | --move | --plan [OPTIONS] FILE...", "3 files left"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// The man page gives each named format with the figures it stands for.
TEST(ManPage, GivesEveryFormatWithItsUnits)
{
    std::string text;
    ASSERT_TRUE(testing_support::read_file(ZEB_MAN_PAGE, &text)) << ZEB_MAN_PAGE;
    for (const std::string& name : format_names()) {
        media::DiskFormat format{};
        // A listed name that doesn't parse is no fixed format but stands for figures the user
        // gives, so the page must have the UNITS x BYTES entry in its place.
        if (!media::parse_disk_format(name.c_str(), &format)) {
            EXPECT_NE(text.find(".IB UNITS x BYTES"), std::string::npos) << name;
            continue;
        }
        // Built from the parsed figures, so the page can't drift from the code. A format N of 100
        // units of 512 bytes needs the line ".B N" followed directly by "100 units of 512 bytes",
        // and the newline at the end allows nothing more on that line.
        const std::string entry = ".B " + name + "\n" + std::to_string(format.units) + " units of " +
            std::to_string(format.unit_bytes) + " bytes\n";
        EXPECT_NE(text.find(entry), std::string::npos) << entry;
    }
}

} // namespace
