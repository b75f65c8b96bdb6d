// The command line: with no arguments the program runs its dialogue; the
// options answer on their own and end before the terminal is touched. A
// mode (--check, --rebuild) takes its operand and then its own options.
#pragma once

#include "catalogue/catalog_check.h"

namespace driver {

constexpr int kExitUsage = 2; // exit status of a command line that was refused

enum class Request { run, help, version, check, rebuild, usage_error };

// Why a command line was refused.
enum class Refusal {
    unexpected,       // an argument no mode takes
    operand_missing,  // an option's operand
    bad_diskette,     // not a diskette number or range
    too_many_diskettes,
    repeated,         // an option that is taken once
    needs_one_diskette, // --rebuild makes exactly one
    needs_at,           // --rebuild needs the place to make it
    at_needs_diskette,  // an --at that is not numbered names one diskette's place
};

struct CommandLine {
    Request request = Request::run;
    // The refused argument of a usage error (the option itself when its
    // operand is missing), or the catalogue of a check or a rebuild.
    const char* argument = nullptr;
    bool is_operand_missing = false;
    Refusal refusal = Refusal::unexpected;
    // --diskette N or M-N (repeated), --at PATH: of a check or a rebuild.
    catalogue::DisketteChoice diskettes{};
    const char* at = nullptr;
};

// argv as main receives it; argv[0] is not read.
CommandLine parse_command_line(int argc, const char* const* argv);

// Writes the answer to any request but run: the usage or the version on
// standard output, a refusal on standard error; a check and a rebuild
// report on standard output and give their status (the check's: 0 intact,
// 1 a copy missing, unreadable or differing, 2 a catalogue it cannot read,
// 3 copies not reached). Returns the exit status, 1 when the usage or the
// version could not be written, 2 when a report could not.
int answer(const CommandLine& command_line);

const char* usage_text();

} // namespace driver
