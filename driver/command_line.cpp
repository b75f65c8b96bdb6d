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

struct Option {
    const char* long_name;
    const char* short_name;
    Request request;
};

// --check takes the next argument as its operand.
constexpr Option kOptions[] = {
    {"--help", "-h", Request::help},
    {"--version", "-V", Request::version},
    {"--check", nullptr, Request::check},
};

constexpr const char kUsage[] =
    "Usage: zeb [--help | --version | --check CATALOG]\n"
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
    "Options:\n"
    "  -h, --help       show this text and exit\n"
    "  -V, --version    show the version and exit\n"
    "  --check CATALOG  compare the copies a catalogue lists with their\n"
    "                   diskettes, by size and SHA-256, and exit\n"
    "\n"
    "Exit status: 0 at a normal end, 1 on an error or at the end of input,\n"
    "2 on a usage error. --check: 0 when every copy it can reach is intact,\n"
    "1 when one is missing or differs, 2 when the catalogue cannot be read.\n"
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

} // namespace

CommandLine parse_command_line(int argc, const char* const* argv)
{
    CommandLine result;
    if (argc < 2)
        return result;
    const char* first = argv[1];
    for (const Option& option : kOptions) {
        if (std::strcmp(first, option.long_name) == 0 ||
            (option.short_name != nullptr && std::strcmp(first, option.short_name) == 0)) {
            result.request = option.request;
            break;
        }
    }
    // The dialogue takes no operands, --check one, and the other options
    // nothing after them.
    const int operands = result.request == Request::check ? 1 : 0;
    if (result.request == Request::run) {
        result = {Request::usage_error, first, false};
    } else if (argc < 2 + operands) {
        result = {Request::usage_error, first, true};
    } else if (argc > 2 + operands) {
        result = {Request::usage_error, argv[2 + operands], false};
    } else if (operands == 1) {
        result.argument = argv[2];
    }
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
        if (command_line.is_operand_missing) {
            std::fprintf(stderr, "zeb: option '%s' needs a catalogue file (see 'zeb --help')\n",
                printable(command_line.argument).c_str());
        } else {
            std::fprintf(stderr, "zeb: unexpected argument '%s' (see 'zeb --help')\n",
                printable(command_line.argument).c_str());
        }
        return kExitUsage;
    case Request::run:
        break;
    }
    return 0;
}

const char* usage_text() { return kUsage; }

} // namespace driver
