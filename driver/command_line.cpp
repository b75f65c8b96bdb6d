/*
 * Turns the argument vector into a CommandLine and answers help, version, check, rebuild and
 * refusals. The parser takes the options through the table kOptions, each handled by its kind,
 * gives what is left to take_operands and last judges the options together. The first thing wrong
 * replaces the whole CommandLine with a refusal and ends the parse. answer prints texts itself and
 * gives checks and rebuilds a CheckToStreams for their output. Values and operands stay pointers
 * into the argument vector, which must outlive the CommandLine.
 */
#include "driver/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/catalog_check.h"
#include "driver/rebuild.h"
#include "media/numbered_name.h"
#include "os/tty.h"

#ifndef ZEB_VERSION
#error "ZEB_VERSION is set by the build from the project's version"
#endif

namespace driver {

namespace {

// What an option takes: nothing, the next argument (--check CATALOG), a
// value after '=' (--drive=PATH), or either ("--at PATH", "--at=PATH").
enum class Takes { nothing, operand, value, operand_or_value };

// What an option is: a request (a mode), a setting of the unattended runs,
// or an option of a check or a rebuild.
enum class Kind { request, setting, mode_option };

// One row of the option table; `kind` decides which of request, setting and take is read.
struct Option {
    const char* long_name;
    const char* short_name;
    Kind kind;
    Request request;  // Kind::request
    Setting setting;  // Kind::setting
    bool (*take)(CommandLine& line, const char* value); // Kind::mode_option
    Takes takes;
};

// Declared ahead because the table below points to them; both return false once they have refused.
bool take_diskettes(CommandLine& line, const char* value);
bool take_at(CommandLine& line, const char* value);

// Request::run and Setting::drive fill the columns that a row's kind does not read: --at does not
// touch the drive setting.
constexpr Option kOptions[] = {
    {"--help", "-h", Kind::request, Request::help, Setting::drive, nullptr, Takes::nothing},
    {"--version", "-V", Kind::request, Request::version, Setting::drive, nullptr, Takes::nothing},
    {"--check", nullptr, Kind::request, Request::check, Setting::drive, nullptr, Takes::operand},
    {"--rebuild", nullptr, Kind::request, Request::rebuild, Setting::drive, nullptr, Takes::operand},
    {"--write", nullptr, Kind::request, Request::write, Setting::drive, nullptr, Takes::nothing},
    {"--move", nullptr, Kind::request, Request::move, Setting::drive, nullptr, Takes::nothing},
    {"--plan", nullptr, Kind::request, Request::plan, Setting::drive, nullptr, Takes::nothing},
    {"--drive", nullptr, Kind::setting, Request::run, Setting::drive, nullptr, Takes::value},
    {"--format", nullptr, Kind::setting, Request::run, Setting::format, nullptr, Takes::value},
    {"--first", nullptr, Kind::setting, Request::run, Setting::first, nullptr, Takes::value},
    {"--catalog", nullptr, Kind::setting, Request::run, Setting::catalog, nullptr, Takes::value},
    {"--diskette", nullptr, Kind::mode_option, Request::run, Setting::drive, take_diskettes, Takes::operand_or_value},
    {"--at", nullptr, Kind::mode_option, Request::run, Setting::drive, take_at, Takes::operand_or_value},
};

// take_mode_option asks this about the request read so far, so --diskette and --at must come after
// --check or --rebuild.
bool takes_mode_options(Request request) { return request == Request::check || request == Request::rebuild; }

// The numbers in this text, such as the exit statuses and the count of file specifications, are
// typed by hand and must be kept in step with the code.
constexpr const char kUsage[] =
    "Usage: zeb [--help | --version | --check CATALOG]\n"
    "       zeb --check CATALOG [--diskette N | --diskette M-N]... [--at PATH]\n"
    "       zeb --rebuild CATALOG --diskette N --at PATH\n"
    "       zeb --write | --move | --plan [OPTIONS] FILE...\n"
    "\n"
    "Spreads files over a series of diskettes and fills each one as completely as\n"
    "it can. zeb is interactive: it asks for up to 10 file specifications (wildcards\n"
    "allowed), then for each diskette in drive A: or B: in turn, and proposes files\n"
    "whose allocation units add up exactly to what fits.\n"
    "\n"
    "Keys at the menu:\n"
    "  w  write the proposed files      x  exclude files by their FIDs\n"
    "  m  move: write, delete sources   r  list and recall excluded files\n"
    "  v  view the proposal again       n  next proposal\n"
    "  c  accept, next diskette         e  end the program\n"
    "Ctrl-\\ leaves the program at any prompt.\n"
    "A key pressed while \" searching... N s\" shows stops that search.\n"
    "\n"
    "Environment:\n"
    "  ZEB_DRIVE_A, ZEB_DRIVE_B    directory of drive A: / B: (./drive-A, ./drive-B)\n"
    "                              or a FAT diskette image (NAME.img, NAME.ima);\n"
    "                              a run of # in the last component numbers the\n"
    "                              diskettes: disks/disk##.img\n"
    "  ZEB_FORMAT_A, ZEB_FORMAT_B  makes it a virtual diskette of a format, the\n"
    "                              format of a new image:\n"
    "                              160K 180K 320K 360K 720K 1.2M 1.44M 1.68M 2.88M,\n"
    "                              or UNITSxBYTES such as 9x512\n"
    "  ZEB_FIRST_NUMBER            the number diskette #1 takes in # runs (1)\n"
    "  ZEB_NAMES_A, ZEB_NAMES_B    long (the files' own names) or dos (plain\n"
    "                              unique 8.3 names)\n"
    "  ZEB_LABEL_A, ZEB_LABEL_B    an image's volume label, # runs numbering it:\n"
    "                              DISK#\n"
    "  A drive with a directory and no format has the units of its file system; a\n"
    "  drive with no settings, and a numbered directory with no format, is a 1.44M\n"
    "  virtual diskette.\n"
    "  ZEB_CATALOG                 catalogue of what went where (./zeb-catalog.tsv);\n"
    "                              - for none\n"
    "\n"
    "Scripted use: when standard input is not a terminal, keys and words both come\n"
    "from it, one byte a key, a line feed counting as Enter:\n"
    "  printf '*.TXT\\nnac' | zeb\n"
    "When standard output is not a terminal, it gets a plain log of the dialogue:\n"
    "no escape sequences, one line of text per screen row.\n"
    "\n"
    "Unattended runs: each FILE is a specification of its own (a file, or a\n"
    "pattern quoted from the shell); each diskette in drive A: gets the first\n"
    "proposal, until every file that fits a diskette is placed:\n"
    "  zeb --write --drive='usb/DSKA####.IMG' --first=0 --format=1.44M src/*\n"
    "  --write          write each diskette's files, as w does\n"
    "  --move           move them, as m and y do\n"
    "  --plan           write nothing: the series as tab-separated lines\n"
    "  --drive=PATH     drive A: in place of ZEB_DRIVE_A; numbered (a run of #)\n"
    "                   when no terminal is there to say the next diskette is in\n"
    "  --format=FORMAT  in place of ZEB_FORMAT_A\n"
    "  --first=N        in place of ZEB_FIRST_NUMBER\n"
    "  --catalog=FILE   in place of ZEB_CATALOG, - for none\n"
    "\n"
    "Options:\n"
    "  -h, --help       show this text and exit\n"
    "  -V, --version    show the version and exit\n"
    "  --check CATALOG  compare the copies a catalogue lists with their\n"
    "                   diskettes, by size and SHA-256, and exit\n"
    "    --diskette N, --diskette M-N  only these diskettes (repeatable); a\n"
    "                   destination used again by a later diskette is then\n"
    "                   looked at all the same\n"
    "    --at PATH      where they are now: a directory, an image, or a drive\n"
    "                   setting with # runs (each diskette under the number\n"
    "                   of the medium it was written to): usb/disk##.img\n"
    "  --rebuild CATALOG --diskette N --at PATH\n"
    "                   write diskette N again from its sources onto a new\n"
    "                   image, an empty directory or an empty diskette, after\n"
    "                   comparing each source with its SHA-256, and check it\n"
    "  Both read catalogues of up to 524288 copies, destinations, diskette\n"
    "  numbers and volume serials together.\n"
    "\n"
    "Exit status: 0 at a normal end, 1 on an error or at the end of input,\n"
    "2 on a usage error. --check: 0 when every copy asked for is intact, 1 when\n"
    "one is missing, unreadable or differs, 2 when the catalogue cannot be read,\n"
    "3 when nothing differs but some copies were not reached. --rebuild: 0 when\n"
    "every file was written and read back intact, 1 when one was not, 2 as\n"
    "--check. --write, --move, --plan: 0 every file placed, 3 files left that no\n"
    "diskette holds, 1 an error, 2 a usage error. See zeb(1).\n";

constexpr const char kVersion[] = "zeb " ZEB_VERSION;

// An argument is the user's own bytes; a control byte in it must not drive
// the terminal that shows the refusal.
std::string printable(const char* text)
{
    std::string shown;
    for (const char* p = text; *p != '\0'; ++p) {
        // Without the cast, bytes of 128 and up would be negative where char is signed and turn
        // into '?'; as it is, UTF-8 names pass unchanged.
        const unsigned char byte = static_cast<unsigned char>(*p);
        shown += byte < 32 || byte == 127 ? '?' : *p;
    }
    return shown;
}

// A full disk or a closed pipe behind standard output is an error, as for
// any text the program owes.
int write_answer(const std::string& text)
{
    // The flush is part of the test: fputs may only fill the buffer, and a full disk then shows at
    // the flush.
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        // Saved first, for fprintf may change errno.
        const int error = errno;
        std::fprintf(stderr, "zeb: cannot write to standard output: %s\n", std::strerror(error));
        return 1;
    }
    return 0;
}

// The lines of a check or a rebuild, each with its line break; the first
// failed write of standard output is kept. Progress goes to standard
// error only when it is a terminal, on one row that is erased again.
class CheckToStreams : public catalogue::CheckOutput {
public:
    void report(const char* line) override
    {
        // After the first failure nothing more is written, so error_ keeps the errno that explains
        // it.
        if (error_ == 0 && (std::fputs(line, stdout) < 0 || std::fputc('\n', stdout) < 0))
            error_ = errno;
        // Standard error is unbuffered: the line must be out before a
        // progress row may follow it on the same terminal.
        if (error_ == 0 && is_progress_shown_ && std::fflush(stdout) != 0)
            error_ = errno;
    }
    void error(const char* line) override { std::fprintf(stderr, "%s\n", line); }
    bool wants_progress() override { return os::is_tty(os::kStderrFd); }
    // "\r" and the text, then ESC [ K erasing the rest of the row.
    void progress(const char* text) override
    {
        // The first progress row pushes out the lines still buffered, so that they stand above it.
        if (!is_progress_shown_ && std::fflush(stdout) != 0 && error_ == 0)
            error_ = errno;
        // Not reset by end_progress: from here on report flushes after each line.
        is_progress_shown_ = true;
        std::fprintf(stderr, "\r%s\033[K", text);
    }
    // "\r" ESC [ K: the row as it was.
    void end_progress() override { std::fputs("\r\033[K", stderr); }
    // The status to exit with: 2 when standard output failed.
    int finish(int status)
    {
        // Lines may still be buffered, so an error can surface as late as this flush.
        if (error_ == 0 && std::fflush(stdout) != 0)
            error_ = errno;
        if (error_ == 0)
            return status;
        std::fprintf(stderr, "zeb: cannot write to standard output: %s\n", std::strerror(error_));
        return catalogue::kCheckUnreadable;
    }

private:
    int error_ = 0;
    bool is_progress_shown_ = false;
};

int run_check(const CommandLine& command_line)
{
    CheckToStreams out;
    const catalogue::CheckRequest request{command_line.argument, command_line.diskettes, command_line.at};
    const int status = catalogue::check_catalog(request, out);
    // The check's own status counts only when its lines reached standard output.
    return out.finish(status);
}

int run_rebuild(const CommandLine& command_line)
{
    CheckToStreams out;
    // judge_options has made sure of exactly one range with equal ends, so its first number is the
    // diskette.
    const RebuildRequest request{command_line.argument, command_line.diskettes.ranges[0].first, command_line.at};
    const int status = rebuild_diskette(request, out);
    return out.finish(status);
}

// A decimal number of 1 to 4294967295, leading zeros allowed; the end of
// its digits in `*end`.
bool parse_diskette_number(const char* text, std::uint32_t* number, const char** end)
{
    // 64 bits hold the step past the limit: value is at most 4294967295 before it, and ten times
    // that plus 9 fits. 4294967296 is refused at its last digit, so a longer number cannot wrap.
    std::uint64_t value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
        if (value > UINT32_MAX)
            return false;
    }
    *end = p;
    *number = static_cast<std::uint32_t>(value);
    // No digits at all and the number 0 both fail here; `*end` is set even then, but not after a
    // number that is too large.
    return p != text && value > 0;
}

// Resetting the line drops all that was read so far, so a refused line holds just the reason and
// the argument to name. `argument` is a copy of the pointer and outlasts the reset even when it
// came from the line itself.
void refuse(CommandLine& line, Refusal why, const char* argument)
{
    line = CommandLine{};
    line.request = Request::usage_error;
    line.refusal = why;
    line.argument = argument;
}

// Adds one value, N or M-N, to the ranges. "3-7" gives first 3 with `end` at "-7", then last 7;
// "5" gives 5 to 5; "7-3", "3-" and "3x" are refused.
bool take_diskettes(CommandLine& line, const char* value)
{
    catalogue::DisketteRange range{};
    const char* end = nullptr;
    bool is_good = parse_diskette_number(value, &range.first, &end);
    range.last = range.first;
    if (is_good && *end == '-')
        is_good = parse_diskette_number(end + 1, &range.last, &end) && range.first <= range.last;
    // is_good must be tested first: `end` is still null when the first number was too large.
    if (!is_good || *end != '\0') {
        refuse(line, Refusal::bad_diskette, value);
        return false;
    }
    // Tested after the syntax, so a malformed value is reported as such even when the ranges are
    // full.
    if (line.diskettes.count == catalogue::kMaxDisketteRanges) {
        refuse(line, Refusal::too_many_diskettes, value);
        return false;
    }
    line.diskettes.ranges[line.diskettes.count++] = range;
    return true;
}

bool take_at(CommandLine& line, const char* value)
{
    if (value[0] == '\0') { // as an empty drive setting, no place at all
        refuse(line, Refusal::operand_missing, "--at");
        return false;
    }
    if (line.at != nullptr) {
        refuse(line, Refusal::repeated, "--at");
        return false;
    }
    line.at = value;
    return true;
}

// The option `arg` names: a long or short name alone, or the name and '='
// where the option takes a value.
const Option* find_option(const char* arg)
{
    for (const Option& option : kOptions) {
        const std::size_t length = std::strlen(option.long_name);
        const bool has_value = option.takes == Takes::value || option.takes == Takes::operand_or_value;
        // The character after the name decides: "--drive=x" and a bare "--drive" match, "--drives"
        // does not. The bare form matches so that take_setting can say the value is missing, while
        // "--check=x" matches nothing and is refused as unexpected.
        if (std::strncmp(arg, option.long_name, length) == 0 &&
            (arg[length] == '\0' || (has_value && arg[length] == '=')))
            return &option;
        if (option.short_name != nullptr && std::strcmp(arg, option.short_name) == 0)
            return &option;
    }
    return nullptr;
}

// A lone "-" does not count as an option, so it can be an operand.
bool is_option_like(const char* arg) { return arg[0] == '-' && arg[1] != '\0'; }

bool is_refused(const CommandLine& line) { return line.request == Request::usage_error; }

// What the handlers share while parsing. `line` is the result itself and not a copy, so the loop
// in parse_command_line sees a refusal at once.
struct Parse {
    CommandLine& line;
    int argc;
    const char* const* argv;
    int at;                  // the next argument
    const char* setting_arg; // the first setting given, for the refusal of one without a mode
};

void take_setting(Parse& parse, const Option& option)
{
    const char* arg = parse.argv[parse.at];
    const char* value = arg + std::strlen(option.long_name);
    // A null slot is a setting not given. "--first=" stores an empty string, which is not null, so
    // a second --first is still refused as given twice.
    const char*& slot = parse.line.settings[static_cast<int>(option.setting)];
    // Kept without judging it, as the mode may still follow: "--first=0 --write a" is good, and
    // take_operands decides.
    if (parse.setting_arg == nullptr)
        parse.setting_arg = arg;
    if (*value != '=')
        refuse(parse.line, Refusal::value_missing, arg);
    else if (slot != nullptr)
        refuse(parse.line, Refusal::given_twice, arg);
    else
        slot = value + 1;
}

// A second request is refused; --check and --rebuild take the next
// argument, whatever it reads.
void take_request(Parse& parse, const Option& option)
{
    CommandLine& line = parse.line;
    const char* arg = parse.argv[parse.at];
    // Request::run stands for no request yet, so "--write --move" is refused at --move.
    if (line.request != Request::run) {
        refuse(line, Refusal::unexpected, arg);
        return;
    }
    line.request = option.request;
    if (option.takes != Takes::operand)
        return;
    if (parse.at + 1 >= parse.argc) {
        refuse(line, Refusal::operand_missing, arg);
        return;
    }
    // Moves on to the operand itself; take_option then steps past it.
    line.argument = parse.argv[++parse.at];
}

// "--name VALUE" or "--name=VALUE", for the mode given before it.
void take_mode_option(Parse& parse, const Option& option)
{
    CommandLine& line = parse.line;
    const char* arg = parse.argv[parse.at];
    // Order matters: "--at x --check c" is refused at --at, since no request has been read by
    // then.
    if (!takes_mode_options(line.request)) {
        refuse(line, Refusal::unexpected, arg);
        return;
    }
    const char* joined = arg + std::strlen(option.long_name);
    // A joined value may be empty, which both take functions refuse; the separate form takes the
    // next argument even if it looks like an option.
    if (*joined == '=') {
        option.take(line, joined + 1);
    } else if (parse.at + 1 >= parse.argc) {
        refuse(line, Refusal::operand_missing, arg);
    } else {
        option.take(line, parse.argv[++parse.at]);
    }
}

void take_option(Parse& parse, const Option& option)
{
    switch (option.kind) {
    case Kind::request:
        take_request(parse, option);
        break;
    case Kind::setting:
        take_setting(parse, option);
        break;
    case Kind::mode_option:
        take_mode_option(parse, option);
        break;
    }
    // Each handler leaves parse.at on the last argument it used, so this one step serves options
    // with and without an operand.
    ++parse.at;
}

// What follows the options: the FILEs of an unattended run; nothing for the
// other requests.
void take_operands(Parse& parse)
{
    CommandLine& line = parse.line;
    const bool has_operand = parse.at < parse.argc;
    if (is_unattended(line.request)) {
        // Points into argv without copying; all from here on is taken as a file, even "--move"
        // after the first FILE.
        line.files = parse.argv + parse.at;
        line.file_count = parse.argc - parse.at;
        // The last argument exists, since a request was read; it is the one the message names.
        if (!has_operand)
            refuse(line, Refusal::no_files, parse.argv[parse.argc - 1]);
    } else if (parse.setting_arg != nullptr) {
        // Settings are refused before operands: with no request the message asks for a mode, after
        // a request such as --check it calls the setting unexpected.
        refuse(line, line.request == Request::run ? Refusal::needs_mode : Refusal::unexpected, parse.setting_arg);
    } else if (has_operand) {
        // An unknown option outside the unattended runs ends up here too, as it stopped the loop
        // in parse_command_line.
        refuse(line, Refusal::unexpected, parse.argv[parse.at]);
    }
}

// What a check or a rebuild needs of its options together.
void judge_options(CommandLine& line)
{
    const catalogue::DisketteChoice& choice = line.diskettes;
    if (line.request == Request::rebuild) {
        // A range such as 3-3 counts as one diskette; two --diskette options do not, even for the
        // same number.
        if (choice.count != 1 || choice.ranges[0].first != choice.ranges[0].last)
            refuse(line, Refusal::needs_one_diskette, "--rebuild");
        else if (line.at == nullptr)
            refuse(line, Refusal::needs_at, "--rebuild");
    } else if (line.request == Request::check && line.at != nullptr && choice.count == 0 &&
               !media::is_numbered(line.at)) {
        // Without a choice a check covers the whole catalogue, and a place with no # run cannot
        // stand for several diskettes.
        refuse(line, Refusal::at_needs_diskette, line.at);
    }
}

// answer uses the text as a printf format, so each one must hold exactly one %s, for the argument.
const char* refusal_format(const CommandLine& line)
{
    switch (line.refusal) {
    case Refusal::unexpected:
        break;
    case Refusal::operand_missing:
        // The argument is the option itself, so its name picks the operand to ask for; --check and
        // --rebuild share the last text.
        return std::strncmp(line.argument, "--diskette", 10) == 0
                   ? "zeb: option '%s' needs a diskette number or a range such as 3-7 (see 'zeb --help')\n"
               : std::strncmp(line.argument, "--at", 4) == 0
                   ? "zeb: option '%s' needs a directory, an image or a drive setting (see 'zeb --help')\n"
                   : "zeb: option '%s' needs a catalogue file (see 'zeb --help')\n";
    case Refusal::value_missing:
        return "zeb: option '%s' takes its value after '=' (see 'zeb --help')\n";
    case Refusal::given_twice:
        return "zeb: option '%s' is given twice (see 'zeb --help')\n";
    case Refusal::needs_mode:
        return "zeb: option '%s' needs --write, --move or --plan (see 'zeb --help')\n";
    case Refusal::no_files:
        return "zeb: option '%s' needs at least one FILE (see 'zeb --help')\n";
    case Refusal::bad_diskette:
        return "zeb: '%s' is no diskette number (1 and up) nor a range such as 3-7 (see 'zeb --help')\n";
    case Refusal::too_many_diskettes:
        // The 64 is typed here and must agree with kMaxDisketteRanges.
        return "zeb: '%s': --diskette is taken at most 64 times (see 'zeb --help')\n";
    case Refusal::repeated:
        return "zeb: option '%s' is taken once (see 'zeb --help')\n";
    case Refusal::needs_one_diskette:
        return "zeb: '%s' makes one diskette: give one --diskette N (see 'zeb --help')\n";
    case Refusal::needs_at:
        return "zeb: '%s' needs --at PATH, where the diskette is to be made (see 'zeb --help')\n";
    case Refusal::at_needs_diskette:
        return "zeb: --at '%s' is one diskette's place: say which with --diskette N, or number it with #"
               " (see 'zeb --help')\n";
    }
    return "zeb: unexpected argument '%s' (see 'zeb --help')\n";
}

} // namespace

// Reads options from left to right up to the first argument that is none, then the operands, then
// what the options demand of each other. It prints nothing: a refusal is returned like any other
// request, for answer to show.
CommandLine parse_command_line(int argc, const char* const* argv)
{
    CommandLine line;
    Parse parse{line, argc, argv, 1, nullptr};
    while (parse.at < argc && !is_refused(line)) {
        const char* arg = argv[parse.at];
        const Option* option = find_option(arg);
        if (option == nullptr) {
            // "--" is dropped only once a mode that takes FILEs was read, which lets a FILE begin
            // with a dash: "--write -- -x". Elsewhere it stays in place and is refused as
            // unexpected.
            if (std::strcmp(arg, "--") == 0 && is_unattended(line.request))
                ++parse.at;
            else if (is_option_like(arg) && is_unattended(line.request))
                refuse(line, Refusal::unexpected, arg);
            break; // the operands begin
        }
        take_option(parse, *option);
    }
    // On a refused line take_operands would put its own reason over the first one whenever
    // arguments are left.
    if (!is_refused(line))
        take_operands(parse);
    if (!is_refused(line))
        judge_options(line);
    return line;
}

int answer(const CommandLine& command_line)
{
    switch (command_line.request) {
    case Request::help:
        return write_answer(kUsage);
    case Request::version:
        return write_answer(std::string(kVersion) + "\n");
    case Request::check:
        return run_check(command_line);
    case Request::rebuild:
        return run_rebuild(command_line);
    case Request::usage_error:
        // The string printable returns lives until fprintf is done, so the pointer from c_str
        // stays valid.
        std::fprintf(stderr, refusal_format(command_line), printable(command_line.argument).c_str());
        return kExitUsage;
    // Nothing is printed for these; the 0 below says only that there was nothing to answer.
    case Request::run:
    case Request::write:
    case Request::move:
    case Request::plan:
        break;
    }
    return 0;
}

const char* usage_text() { return kUsage; }

} // namespace driver
