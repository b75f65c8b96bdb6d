// Runs a program as a child, by argument vector and never through a shell:
// a fixed environment, standard input from /dev/null, standard output and
// standard error together into a bounded buffer, and a time limit.
#pragma once

#include <cstddef>

namespace os {

// The PATH entry for a child's environment: where a program named without
// a '/' is looked for, in this order.
extern const char kChildPathEntry[]; // "PATH=/usr/bin:/bin"
// The same directories without the "PATH=".
extern const char* const kChildPath; // "/usr/bin:/bin"

struct ChildResult {
    enum Status { exited, signalled, timed_out, not_started } status;
    int exit_code;            // exited: the status it gave
    int signal;               // signalled: the signal that ended it
    int error;                // not_started: the errno of the pipe or spawn
    std::size_t output_bytes; // kept in the buffer, NUL not counted
    bool is_truncated;        // more output came than the buffer holds; it was read and dropped
};

// argv: program and arguments, null-terminated; envp: the child's whole
// environment, null-terminated. output receives up to output_size - 1 bytes
// and a NUL. A child still running after timeout_ms is killed (SIGKILL) and
// waited for. Signal mask and dispositions are reset in the child.
ChildResult run_child(const char* const argv[], const char* const envp[], char* output,
                      std::size_t output_size, int timeout_ms);

// How a child that writes a medium in place runs: spared by the program's
// ending signals, which wait up to `spare_ms` for it to finish (child_group.h),
// and, should the program be gone, by the pipe it writes its words into
// (SIGPIPE ignored); `watch` (when not null) is called with `context` about
// every kWatchEveryMs while it runs.
struct ChildCare {
    int spare_ms; // 0: ended with the program, as any other child
    void (*watch)(void* context);
    void* context;
};
constexpr int kWatchEveryMs = 100;

// run_child with `care`.
ChildResult run_child_with(const char* const argv[], const char* const envp[], char* output,
                           std::size_t output_size, int timeout_ms, const ChildCare& care);

} // namespace os
