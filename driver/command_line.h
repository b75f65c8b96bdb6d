// The command line: with no arguments the program runs its dialogue; the
// options answer on their own and end before the terminal is touched. A
// mode (--check, --rebuild) takes its operand and then its own options; the
// unattended modes fill, or plan, a whole series from the files named.
#pragma once

#include "catalogue/catalog_check.h"

namespace driver {

constexpr int kExitUsage = 2; // exit status of a command line that was refused

enum class Request { run, help, version, check, rebuild, write, move, plan, usage_error };

// The settings an unattended run takes from its command line in place of
// the environment's (--drive=PATH ...): null where not given.
enum class Setting { drive, format, first, catalog };
constexpr int kSettingCount = 4;

// Why a command line was refused, for its one line.
enum class Refusal {
    unexpected,         // an argument no mode takes
    operand_missing,    // an option's operand (--check CATALOG, --at PATH)
    value_missing,      // the option takes its value after '=' (--drive=PATH)
    given_twice,        // a setting given a second time
    needs_mode,         // a setting without --write, --move or --plan
    no_files,           // an unattended mode without a FILE
    bad_diskette,       // not a diskette number or range
    too_many_diskettes,
    repeated,           // an option that is taken once
    needs_one_diskette, // --rebuild makes exactly one
    needs_at,           // --rebuild needs the place to make it
    at_needs_diskette,  // an --at that is not numbered names one diskette's place
};

struct CommandLine {
    Request request = Request::run;
    // The refused argument of a usage error (the option itself when its
    // operand is missing), or the catalogue of a check or a rebuild.
    const char* argument = nullptr;
    Refusal refusal = Refusal::unexpected;
    bool is_operand_missing() const { return refusal == Refusal::operand_missing; }
    // --diskette N or M-N (repeated), --at PATH: of a check or a rebuild.
    catalogue::DisketteChoice diskettes{};
    const char* at = nullptr;
    // --drive=PATH ...: of an unattended run.
    const char* settings[kSettingCount] = {};
    // The FILE operands of an unattended run, in argv.
    const char* const* files = nullptr;
    int file_count = 0;
};

inline bool is_unattended(Request request)
{
    return request == Request::write || request == Request::move || request == Request::plan;
}

// argv as main receives it; argv[0] is not read.
CommandLine parse_command_line(int argc, const char* const* argv);

// Writes the answer to any request but run and the unattended ones: the
// usage or the version on standard output, a refusal on standard error; a
// check and a rebuild report on standard output and give their status (the
// check's: 0 intact, 1 a copy missing, unreadable or differing, 2 a
// catalogue it cannot read, 3 copies not reached). Returns the exit status,
// 1 when the usage or the version could not be written, 2 when a report
// could not.
int answer(const CommandLine& command_line);

const char* usage_text();

} // namespace driver
