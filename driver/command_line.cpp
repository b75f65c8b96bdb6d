#include "driver/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/catalog_check.h"

#ifndef ZEB_VERSION
#error "ZEB_VERSION is set by the build from the project's version"
#endif

namespace driver {

namespace {

// What an option takes: nothing, the next argument (--check CATALOG), or a
// value after '=' (--drive=PATH).
enum class Takes { nothing, operand, value };

// An option either makes a request (a mode) or gives a setting.
struct Option {
    const char* long_name;
    const char* short_name;
    Request request; // Request::run for a setting
    Setting setting;
    Takes takes;
};

constexpr Option kOptions[] = {
    {"--help", "-h", Request::help, Setting::drive, Takes::nothing},
    {"--version", "-V", Request::version, Setting::drive, Takes::nothing},
    {"--check", nullptr, Request::check, Setting::drive, Takes::operand},
    {"--write", nullptr, Request::write, Setting::drive, Takes::nothing},
    {"--move", nullptr, Request::move, Setting::drive, Takes::nothing},
    {"--plan", nullptr, Request::plan, Setting::drive, Takes::nothing},
    {"--drive", nullptr, Request::run, Setting::drive, Takes::value},
    {"--format", nullptr, Request::run, Setting::format, Takes::value},
    {"--first", nullptr, Request::run, Setting::first, Takes::value},
    {"--catalog", nullptr, Request::run, Setting::catalog, Takes::value},
};

constexpr const char kUsage[] =
    "Usage: zeb [--help | --version | --check CATALOG]\n"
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
    "\n"
    "Exit status: 0 at a normal end, 1 on an error or at the end of input,\n"
    "2 on a usage error. --check: 0 when every copy it can reach is intact,\n"
    "1 when one is missing or differs, 2 when the catalogue cannot be read.\n"
    "--write, --move, --plan: 0 every file placed, 3 files left that no diskette\n"
    "holds, 1 an error, 2 a usage error.\n"
    "See zeb(1).\n";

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

// The check's lines, each with its line break; the first failed write of
// standard output is kept.
class CheckToStreams : public catalogue::CheckOutput {
public:
    void report(const char* line) override
    {
        if (error_ == 0 && (std::fputs(line, stdout) < 0 || std::fputc('\n', stdout) < 0))
            error_ = errno;
    }
    void error(const char* line) override { std::fprintf(stderr, "%s\n", line); }
    int finish()
    {
        if (error_ == 0 && std::fflush(stdout) != 0)
            error_ = errno;
        return error_;
    }

private:
    int error_ = 0;
};

// What the refusal's line says of the argument it names.
const char* refusal_text(Refusal why)
{
    switch (why) {
    case Refusal::unexpected:
        break;
    case Refusal::operand_missing:
        return "needs a catalogue file";
    case Refusal::value_missing:
        return "takes its value after '='";
    case Refusal::given_twice:
        return "is given twice";
    case Refusal::needs_mode:
        return "needs --write, --move or --plan";
    case Refusal::no_files:
        return "needs at least one FILE";
    }
    return nullptr;
}

int run_check(const char* catalog_path)
{
    CheckToStreams out;
    const int status = catalogue::check_catalog(catalog_path, out);
    if (const int error = out.finish(); error != 0) {
        std::fprintf(stderr, "zeb: cannot write to standard output: %s\n", std::strerror(error));
        return catalogue::kCheckUnreadable;
    }
    return status;
}

// The option `arg` names: a long or short name alone, or a value option's
// name and '='.
const Option* find_option(const char* arg)
{
    for (const Option& option : kOptions) {
        if (option.takes == Takes::value) {
            const std::size_t length = std::strlen(option.long_name);
            if (std::strncmp(arg, option.long_name, length) == 0 && (arg[length] == '=' || arg[length] == '\0'))
                return &option;
            continue;
        }
        if (std::strcmp(arg, option.long_name) == 0 ||
            (option.short_name != nullptr && std::strcmp(arg, option.short_name) == 0))
            return &option;
    }
    return nullptr;
}

bool is_option_like(const char* arg) { return arg[0] == '-' && arg[1] != '\0'; }

bool result_is_refused(const CommandLine& result) { return result.request == Request::usage_error; }

void refuse(CommandLine& result, const char* argument, Refusal why)
{
    result.request = Request::usage_error;
    result.argument = argument;
    result.refusal = why;
    result.is_operand_missing = why == Refusal::operand_missing;
}

struct Parse {
    CommandLine& result;
    int argc;
    const char* const* argv;
    int at; // the next argument
};

void take_setting(Parse& parse, const Option& option)
{
    const char* arg = parse.argv[parse.at];
    const char* value = arg + std::strlen(option.long_name);
    const char*& slot = parse.result.settings[static_cast<int>(option.setting)];
    if (*value != '=')
        refuse(parse.result, arg, Refusal::value_missing);
    else if (slot != nullptr)
        refuse(parse.result, arg, Refusal::given_twice);
    else
        slot = value + 1;
}

// A second request is refused; --check takes the next argument, whatever
// it reads.
void take_request(Parse& parse, const Option& option)
{
    CommandLine& result = parse.result;
    const char* arg = parse.argv[parse.at];
    if (result.request != Request::run) {
        refuse(result, arg, Refusal::unexpected);
        return;
    }
    result.request = option.request;
    if (option.takes != Takes::operand)
        return;
    if (parse.at + 1 >= parse.argc) {
        refuse(result, arg, Refusal::operand_missing);
        return;
    }
    result.argument = parse.argv[++parse.at];
}

void take_option(Parse& parse, const Option& option)
{
    if (option.request == Request::run)
        take_setting(parse, option);
    else
        take_request(parse, option);
    ++parse.at;
}

const char* first_setting(const Parse& parse)
{
    for (int i = 1; i < parse.argc; ++i) {
        const Option* option = find_option(parse.argv[i]);
        if (option != nullptr && option->request == Request::run)
            return parse.argv[i];
    }
    return nullptr;
}

// What follows the options: the FILEs of an unattended run; nothing for the
// other requests.
void take_operands(Parse& parse)
{
    CommandLine& result = parse.result;
    const bool has_operand = parse.at < parse.argc;
    if (is_unattended(result.request)) {
        result.files = parse.argv + parse.at;
        result.file_count = parse.argc - parse.at;
        if (!has_operand)
            refuse(result, parse.argv[parse.argc - 1], Refusal::no_files);
    } else if (const char* setting = first_setting(parse); setting != nullptr && result.request == Request::run) {
        refuse(result, setting, Refusal::needs_mode);
    } else if (has_operand || setting != nullptr) {
        refuse(result, has_operand ? parse.argv[parse.at] : setting, Refusal::unexpected);
    }
}

} // namespace

CommandLine parse_command_line(int argc, const char* const* argv)
{
    CommandLine result;
    Parse parse{result, argc, argv, 1};
    while (parse.at < argc && !result_is_refused(result)) {
        const char* arg = argv[parse.at];
        const Option* option = find_option(arg);
        if (option == nullptr) {
            if (std::strcmp(arg, "--") == 0 && is_unattended(result.request))
                ++parse.at;
            else if (is_option_like(arg) && is_unattended(result.request))
                refuse(result, arg, Refusal::unexpected);
            break; // the operands begin
        }
        take_option(parse, *option);
    }
    if (!result_is_refused(result))
        take_operands(parse);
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
        return run_check(command_line.argument);
    case Request::usage_error:
        if (const char* text = refusal_text(command_line.refusal)) {
            std::fprintf(stderr, "zeb: option '%s' %s (see 'zeb --help')\n", printable(command_line.argument).c_str(),
                         text);
        } else {
            std::fprintf(stderr, "zeb: unexpected argument '%s' (see 'zeb --help')\n",
                         printable(command_line.argument).c_str());
        }
        return kExitUsage;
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
