// The command line: with no arguments the program runs its dialogue; the
// few options answer on their own and end before the terminal is touched.
#pragma once

namespace driver {

constexpr int kExitUsage = 2; // exit status of a command line that was refused

enum class Request { run, help, version, check, usage_error };

struct CommandLine {
    Request request = Request::run;
    // The refused argument of a usage error (the option itself when its
    // operand is missing), or the catalogue of a check.
    const char* argument = nullptr;
    bool is_operand_missing = false;
};

// argv as main receives it; argv[0] is not read.
CommandLine parse_command_line(int argc, const char* const* argv);

// Writes the answer to any request but run: the usage or the version on
// standard output, a refusal on standard error; a check reports on standard
// output and gives its status (0 intact, 1 a copy missing or differing, 2
// a catalogue it cannot read). Returns the exit status, 1 when the usage or
// the version could not be written, 2 when the check's report could not.
int answer(const CommandLine& command_line);

const char* usage_text();

} // namespace driver
