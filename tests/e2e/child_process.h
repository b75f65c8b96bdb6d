// Starting the real zeb binary for end-to-end tests: the plan made before
// fork, the child's side, small file-descriptor helpers, reaping, and the
// program run with no terminal at all.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using std::chrono::milliseconds;
using clock = std::chrono::steady_clock;

// Generous, so a slow machine or a sanitizer build never trips it; a wait
// ends as soon as its condition holds.
constexpr milliseconds kDefaultTimeout{5000};

// The environment is clean: PATH, TERM=xterm, LANG and LC_ALL as `locale`
// says (empty leaves both unset), and `env`. Nothing else.
struct RunOptions {
    std::string dir; // working directory
    std::vector<std::pair<std::string, std::string>> env; // extra variables
    std::string locale = "C.UTF-8";
    // When set, no file can grow past this many bytes, as on a full
    // diskette (the program must not die of SIGXFSZ, but see EFBIG).
    long file_size_limit = -1;
    std::vector<std::string> args; // after the program's name
    std::string binary;            // the program to run; empty: zeb
    // When true, core files are as large as the hard limit allows, so that
    // a core the program leaves shows (else none can be written).
    bool allows_core = false;
    // Descriptors the program keeps open at their numbers (all others close
    // on exec): the test's pipes to a test binary.
    std::vector<int> kept_fds;
};

// How the program ended: `code` after a normal exit (else -1), `signal` when
// a signal ended it (else 0).
struct ExitStatus {
    int code = -1;
    int signal = 0;
    bool core_dumped = false; // the kernel dumped a core as the signal ended it
    bool exited_with(int c) const { return signal == 0 && code == c; }
};

// Everything the child needs, made before fork so the child only calls
// async-signal-safe functions.
struct ExecPlan {
    std::vector<std::string> env_strings;
    std::vector<char*> envp;
    std::string dir;
    long file_size_limit;
    bool allows_core;
    std::vector<int> kept_fds;
    std::vector<std::string> command;
    std::vector<char*> argv;

    // `run` replaces the program and its arguments when given.
    explicit ExecPlan(const RunOptions& options, const std::vector<std::string>& run = {});
};

// In the child: default signal dispositions and an empty mask (the test
// process may ignore SIGPIPE), no core files unless asked for, then the
// program.
[[noreturn]] void exec_program(ExecPlan& plan);

milliseconds left_until(clock::time_point deadline);
bool write_all(int fd, const char* bytes, size_t count);
// Reads what is there now: > 0 bytes appended, 0 at end, -1 nothing yet.
int read_some(int fd, std::string& into);
void set_nonblocking(int fd);
void close_fd(int& fd); // closes a descriptor >= 0 and sets it to -1

ExitStatus decode_status(int raw);
// Waits for the child until the deadline; false when it is still running.
bool reap(pid_t pid, clock::time_point deadline, ExitStatus& status);

// The program run with no terminal at all (a new session without a
// controlling terminal): `input` on standard input through a pipe, standard
// output and standard error captured.
struct PipedResult {
    bool finished = false; // false: still running at the deadline, then killed
    ExitStatus status;
    std::string out;
    std::string err;
};
PipedResult run_piped(
    const RunOptions& options, const std::string& input, milliseconds timeout = kDefaultTimeout);

// The program run as run_piped runs it, with its input sent as a program
// driving it would send it: each answer only once its question stands on
// standard output behind the questions answered before. Standard input
// ends after the last answer; a question that never comes stalls the
// exchange until the deadline.
struct Exchange {
    std::string question;
    std::string answer;
};
struct ConversationResult : PipedResult {
    std::size_t answered = 0;
};
ConversationResult run_conversation(
    const RunOptions& options, const std::vector<Exchange>& exchanges, milliseconds timeout = kDefaultTimeout);

} // namespace e2e
