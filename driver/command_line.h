// The command line: with no arguments the program runs its dialogue; the
// few options answer on their own and end before the terminal is touched.
#pragma once

namespace driver {

constexpr int kExitUsage = 2; // exit status of a command line that was refused

enum class Request { run, help, version, usage_error };

struct CommandLine {
    Request request = Request::run;
    const char* argument = nullptr; // the refused argument of a usage error
};

// argv as main receives it; argv[0] is not read.
CommandLine parse_command_line(int argc, const char* const* argv);

// Writes the answer to any request but run: the usage or the version on
// standard output, a refusal on standard error. Returns the exit status,
// 1 when the answer could not be written.
int answer(const CommandLine& command_line);

const char* usage_text();
const char* version_line(); // the program's name and version, no line break

} // namespace driver
