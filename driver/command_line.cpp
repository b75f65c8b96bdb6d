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

// The options a mode may take, as bits of Mode::options.
constexpr unsigned kDisketteOption = 1u << 0;
constexpr unsigned kAtOption = 1u << 1;

// A mode: the first argument. One that takes an operand takes the next
// argument as it, whatever it reads, then the options it admits.
struct Mode {
    const char* long_name;
    const char* short_name;
    Request request;
    bool takes_operand;
    unsigned options;
};

constexpr Mode kModes[] = {
    {"--help", "-h", Request::help, false, 0},
    {"--version", "-V", Request::version, false, 0},
    {"--check", nullptr, Request::check, true, kDisketteOption | kAtOption},
    {"--rebuild", nullptr, Request::rebuild, true, kDisketteOption | kAtOption},
};

// An option of a mode, given as "--name VALUE" or "--name=VALUE"; `take`
// keeps its value, or refuses it.
struct ModeOption {
    const char* name;
    unsigned bit;
    bool (*take)(CommandLine& line, const char* value);
};

bool take_diskettes(CommandLine& line, const char* value);
bool take_at(CommandLine& line, const char* value);

constexpr ModeOption kModeOptions[] = {
    {"--diskette", kDisketteOption, take_diskettes},
    {"--at", kAtOption, take_at},
};

constexpr const char kUsage[] =
    "Usage: zeb [--help | --version | --check CATALOG]\n"
    "       zeb --check CATALOG [--diskette N | --diskette M-N]... [--at PATH]\n"
    "       zeb --rebuild CATALOG --diskette N --at PATH\n"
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
    "\n"
    "Environment:\n"
    "  ZEB_DRIVE_A, ZEB_DRIVE_B    directory of drive A: / B: (./drive-A, ./drive-B)\n"
    "                              or a FAT diskette image (NAME.img, NAME.ima);\n"
    "                              a run of # in the last component numbers the\n"
    "                              diskettes: disks/disk##.img\n"
    "  ZEB_FORMAT_A, ZEB_FORMAT_B  makes it a virtual diskette of a format, the\n"
    "                              format of a new image:\n"
    "                              160K 180K 320K 360K 720K 1.2M 1.44M 2.88M, or\n"
    "                              UNITSxBYTES such as 9x512\n"
    "  ZEB_FIRST_NUMBER            the number diskette #1 takes in # runs (1)\n"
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
    "--check. See zeb(1).\n";

constexpr const char kVersion[] = "zeb " ZEB_VERSION;

// An argument is the user's own bytes; a control byte in it must not drive
// the terminal that shows the refusal.
std::string printable(const char* text)
{
    std::string shown;
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned char byte = static_cast<unsigned char>(*p);
        shown += byte < 32 || byte == 127 ? '?' : *p;
    }
    return shown;
}

// A full disk or a closed pipe behind standard output is an error, as for
// any text the program owes.
int write_answer(const std::string& text)
{
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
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
        if (!is_progress_shown_ && std::fflush(stdout) != 0 && error_ == 0)
            error_ = errno;
        is_progress_shown_ = true;
        std::fprintf(stderr, "\r%s\033[K", text);
    }
    // "\r" ESC [ K: the row as it was.
    void end_progress() override { std::fputs("\r\033[K", stderr); }
    // The status to exit with: 2 when standard output failed.
    int finish(int status)
    {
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
    return out.finish(status);
}

int run_rebuild(const CommandLine& command_line)
{
    CheckToStreams out;
    const RebuildRequest request{command_line.argument, command_line.diskettes.ranges[0].first, command_line.at};
    const int status = rebuild_diskette(request, out);
    return out.finish(status);
}

// A decimal number of 1 to 4294967295, leading zeros allowed; the end of
// its digits in `*end`.
bool parse_diskette_number(const char* text, std::uint32_t* number, const char** end)
{
    std::uint64_t value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
        if (value > UINT32_MAX)
            return false;
    }
    *end = p;
    *number = static_cast<std::uint32_t>(value);
    return p != text && value > 0;
}

CommandLine refused(Refusal why, const char* argument)
{
    CommandLine result;
    result.request = Request::usage_error;
    result.refusal = why;
    result.argument = argument;
    result.is_operand_missing = why == Refusal::operand_missing;
    return result;
}

bool take_diskettes(CommandLine& line, const char* value)
{
    catalogue::DisketteRange range{};
    const char* end = nullptr;
    bool is_good = parse_diskette_number(value, &range.first, &end);
    range.last = range.first;
    if (is_good && *end == '-')
        is_good = parse_diskette_number(end + 1, &range.last, &end) && range.first <= range.last;
    if (!is_good || *end != '\0') {
        line = refused(Refusal::bad_diskette, value);
        return false;
    }
    if (line.diskettes.count == catalogue::kMaxDisketteRanges) {
        line = refused(Refusal::too_many_diskettes, value);
        return false;
    }
    line.diskettes.ranges[line.diskettes.count++] = range;
    return true;
}

bool take_at(CommandLine& line, const char* value)
{
    if (value[0] == '\0') { // as an empty drive setting, no place at all
        line = refused(Refusal::operand_missing, "--at");
        return false;
    }
    if (line.at != nullptr) {
        line = refused(Refusal::repeated, "--at");
        return false;
    }
    line.at = value;
    return true;
}

const Mode* find_mode(const char* argument)
{
    for (const Mode& mode : kModes) {
        if (std::strcmp(argument, mode.long_name) == 0 ||
            (mode.short_name != nullptr && std::strcmp(argument, mode.short_name) == 0))
            return &mode;
    }
    return nullptr;
}

// The mode's option that `argument` gives, as "--name" (its value the next
// argument) or "--name=VALUE"; `*value` points at the value when joined.
const ModeOption* find_option(const Mode& mode, const char* argument, const char** value)
{
    for (const ModeOption& option : kModeOptions) {
        const std::size_t length = std::strlen(option.name);
        if ((mode.options & option.bit) == 0 || std::strncmp(argument, option.name, length) != 0)
            continue;
        if (argument[length] == '\0' || argument[length] == '=') {
            *value = argument[length] == '=' ? argument + length + 1 : nullptr;
            return &option;
        }
    }
    return nullptr;
}

// The options behind the mode's operand, from argv[first].
void take_options(const Mode& mode, int argc, const char* const* argv, int first, CommandLine& line)
{
    for (int i = first; i < argc && line.request != Request::usage_error; ++i) {
        const char* value = nullptr;
        const ModeOption* option = find_option(mode, argv[i], &value);
        if (option == nullptr) {
            line = refused(Refusal::unexpected, argv[i]);
        } else if (value == nullptr && i + 1 == argc) {
            line = refused(Refusal::operand_missing, argv[i]);
        } else {
            option->take(line, value != nullptr ? value : argv[++i]);
        }
    }
}

// What the mode needs of its options together.
void judge_options(CommandLine& line)
{
    const catalogue::DisketteChoice& choice = line.diskettes;
    if (line.request == Request::rebuild) {
        if (choice.count != 1 || choice.ranges[0].first != choice.ranges[0].last)
            line = refused(Refusal::needs_one_diskette, "--rebuild");
        else if (line.at == nullptr)
            line = refused(Refusal::needs_at, "--rebuild");
    } else if (line.request == Request::check && line.at != nullptr && choice.count == 0 &&
               !media::is_numbered(line.at)) {
        line = refused(Refusal::at_needs_diskette, line.at);
    }
}

const char* refusal_format(const CommandLine& line)
{
    switch (line.refusal) {
    case Refusal::unexpected:
        return "zeb: unexpected argument '%s' (see 'zeb --help')\n";
    case Refusal::operand_missing:
        return std::strncmp(line.argument, "--diskette", 10) == 0
                   ? "zeb: option '%s' needs a diskette number or a range such as 3-7 (see 'zeb --help')\n"
               : std::strncmp(line.argument, "--at", 4) == 0
                   ? "zeb: option '%s' needs a directory, an image or a drive setting (see 'zeb --help')\n"
                   : "zeb: option '%s' needs a catalogue file (see 'zeb --help')\n";
    case Refusal::bad_diskette:
        return "zeb: '%s' is no diskette number (1 and up) nor a range such as 3-7 (see 'zeb --help')\n";
    case Refusal::too_many_diskettes:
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

CommandLine parse_command_line(int argc, const char* const* argv)
{
    CommandLine result;
    if (argc < 2)
        return result;
    const Mode* mode = find_mode(argv[1]);
    if (mode == nullptr)
        return refused(Refusal::unexpected, argv[1]);
    result.request = mode->request;
    if (!mode->takes_operand) {
        return argc > 2 ? refused(Refusal::unexpected, argv[2]) : result;
    }
    if (argc < 3)
        return refused(Refusal::operand_missing, argv[1]);
    result.argument = argv[2];
    take_options(*mode, argc, argv, 3, result);
    if (result.request != Request::usage_error)
        judge_options(result);
    return result;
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
        std::fprintf(stderr, refusal_format(command_line), printable(command_line.argument).c_str());
        return kExitUsage;
    case Request::run:
        break;
    }
    return 0;
}

const char* usage_text() { return kUsage; }

} // namespace driver
