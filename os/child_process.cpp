#include "os/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/child_group.h"
#include "os/clock.h"
#include "os/limits.h"
#include "os/unique_fd.h"

namespace os {

const char kChildPathEntry[] = "PATH=/usr/bin:/bin";
const char* const kChildPath = kChildPathEntry + sizeof "PATH=" - 1;

namespace {

// A descriptor at or above 3, close-on-exec: `fd` itself, or a duplicate
// of it (then `fd` is closed).
UniqueFd above_standard(int fd)
{
    UniqueFd held(fd);
    if (fd > 2)
        return held;
    return UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

// The pipe's ends, both close-on-exec and above the standard descriptors,
// so that the child's dup2 onto 1 and 2 always makes a fresh descriptor.
int make_pipe(UniqueFd& read_end, UniqueFd& write_end)
{
    int raw[2];
    if (pipe2(raw, O_CLOEXEC) != 0)
        return errno;
    read_end = above_standard(raw[0]);
    const int read_error = errno;
    write_end = above_standard(raw[1]);
    if (!read_end.is_open() || !write_end.is_open()) {
        const int error = !read_end.is_open() ? read_error : errno;
        read_end.reset();
        write_end.reset();
        return error;
    }
    return 0;
}

// Every signal set to its default in the child; for a spared one all but
// SIGPIPE, which the parent ignores while it spawns (an ignored signal stays
// ignored across exec), so that a child outliving the program is not ended
// by the words it writes to the program's closed pipe.
void defaults_for(bool is_spared, sigset_t* defaults)
{
    sigfillset(defaults);
    if (is_spared)
        sigdelset(defaults, SIGPIPE);
}

// posix_spawn of argv[0], looked for on kChildPath unless it holds a '/'.
int spawn(pid_t* pid, const char* const argv[], const char* const envp[], int out_fd, bool is_spared)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return ENOMEM;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return ENOMEM;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    defaults_for(is_spared, &all);
    int error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (error == 0)
        error = posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    if (error == 0)
        error = posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
    if (error == 0)
        error = posix_spawnattr_setsigmask(&attr, &none);
    if (error == 0)
        error = posix_spawnattr_setsigdefault(&attr, &all);
    // A group of its own: the terminal's signals reach only the program,
    // which passes them on itself (child_group.h).
    if (error == 0)
        error = posix_spawnattr_setpgroup(&attr, 0);
    if (error == 0)
        error = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    char* const* args = const_cast<char* const*>(argv);
    char* const* env = const_cast<char* const*>(envp);
    if (error == 0 && std::strchr(argv[0], '/') != nullptr) {
        error = posix_spawn(pid, argv[0], &actions, &attr, args, env);
    } else if (error == 0) {
        error = ENOENT;
        for (const char* dir = kChildPath; error == ENOENT && *dir != '\0';) {
            const char* end = std::strchr(dir, ':');
            const std::size_t dir_length = end != nullptr ? static_cast<std::size_t>(end - dir) : std::strlen(dir);
            char path[kPathBytes];
            const std::size_t name_length = std::strlen(argv[0]);
            if (dir_length + 1 + name_length < sizeof path) {
                std::memcpy(path, dir, dir_length);
                path[dir_length] = '/';
                std::memcpy(path + dir_length + 1, argv[0], name_length + 1);
                error = posix_spawn(pid, path, &actions, &attr, args, env);
            }
            dir += dir_length + (end != nullptr ? 1 : 0);
        }
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

// The child's status, its group let go of first: waited for without
// reaping, so that its pid, and so its group's, cannot be another's while a
// handler may still signal it. EINTR retried.
int wait_child(pid_t pid)
{
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR)
            break;
    }
    release_child_group();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// spawn with the asynchronous signals held until the child's group is
// known to the handlers, so that none can end the program and leave the
// child running. For a spared child SIGPIPE is ignored only during the
// spawn; one that comes meanwhile is dropped, which loses nothing: the
// write that raised it fails with EPIPE all the same.
int spawn_held(pid_t* pid, const char* const argv[], const char* const envp[], int out_fd, int spare_ms)
{
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    const bool is_held = sigprocmask(SIG_BLOCK, &all, &saved) == 0;
    struct sigaction ignore {};
    struct sigaction pipe_action {};
    ignore.sa_handler = SIG_IGN;
    const bool is_ignoring = spare_ms > 0 && sigaction(SIGPIPE, &ignore, &pipe_action) == 0;
    const int error = spawn(pid, argv, envp, out_fd, spare_ms > 0);
    if (is_ignoring)
        sigaction(SIGPIPE, &pipe_action, nullptr);
    if (error == 0)
        hold_child_group(*pid, spare_ms);
    if (is_held)
        sigprocmask(SIG_SETMASK, &saved, nullptr);
    return error;
}

// The watch called when its time has come; the time to wait for output
// until the next call, or `left` without a watch.
std::int64_t watched_wait(const ChildCare& care, std::int64_t left, std::int64_t* next_watch_ms)
{
    if (care.watch == nullptr)
        return left;
    const std::int64_t now = monotonic_ms();
    if (now >= *next_watch_ms) {
        care.watch(care.context);
        *next_watch_ms = now + kWatchEveryMs;
    }
    const std::int64_t until_watch = *next_watch_ms - now;
    return until_watch < left ? until_watch : left;
}

// Reads the child's output into `output` until it closes its end, or until
// the time limit: true when it ran out. A stop of the program (Ctrl-Z)
// does not count against the limit: it starts again at each continue.
bool read_output(int from_child, char* output, std::size_t output_size, int timeout_ms, const ChildCare& care,
                 ChildResult& result)
{
    std::int64_t deadline = monotonic_ms() + timeout_ms;
    std::int64_t next_watch_ms = monotonic_ms() + kWatchEveryMs;
    unsigned continues = continue_count();
    const std::size_t capacity = output_size > 0 ? output_size - 1 : 0;
    for (;;) {
        if (continue_count() != continues) {
            continues = continue_count();
            deadline = monotonic_ms() + timeout_ms;
        }
        const std::int64_t left = deadline - monotonic_ms();
        if (left <= 0)
            return true;
        pollfd p{from_child, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(watched_wait(care, left, &next_watch_ms)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            continue; // the deadline is looked at again, a continue first
        if (ready < 0)
            return false; // cannot happen with one valid descriptor; the wait still reaps
        char scratch[4096];
        char* into = result.output_bytes < capacity ? output + result.output_bytes : scratch;
        std::size_t room = result.output_bytes < capacity ? capacity - result.output_bytes : sizeof scratch;
        if (room > sizeof scratch)
            room = sizeof scratch;
        const ssize_t got = read(from_child, into, room);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        if (into == scratch)
            result.is_truncated = true;
        else
            result.output_bytes += static_cast<std::size_t>(got);
    }
}

} // namespace

ChildResult run_child(const char* const argv[], const char* const envp[], char* output,
                      std::size_t output_size, int timeout_ms)
{
    return run_child_with(argv, envp, output, output_size, timeout_ms, ChildCare{0, nullptr, nullptr});
}

ChildResult run_child_with(const char* const argv[], const char* const envp[], char* output,
                           std::size_t output_size, int timeout_ms, const ChildCare& care)
{
    ChildResult result{};
    result.status = ChildResult::not_started;
    if (output_size > 0)
        output[0] = '\0';
    UniqueFd from_child;
    UniqueFd to_parent;
    result.error = make_pipe(from_child, to_parent);
    if (result.error != 0)
        return result;
    pid_t pid = -1;
    result.error = spawn_held(&pid, argv, envp, to_parent.get(), care.spare_ms);
    to_parent.reset(); // the child's end: the parent reads until the child has closed it
    if (result.error != 0)
        return result;

    const bool is_timed_out = read_output(from_child.get(), output, output_size, timeout_ms, care, result);
    from_child.reset();
    if (output_size > 0)
        output[result.output_bytes] = '\0';

    if (is_timed_out)
        kill(-pid, SIGKILL); // the whole group: whatever the child started too
    const int status = wait_child(pid);
    if (is_timed_out) {
        result.status = ChildResult::timed_out;
    } else if (status >= 0 && WIFEXITED(status)) {
        result.status = ChildResult::exited;
        result.exit_code = WEXITSTATUS(status);
    } else if (status >= 0 && WIFSIGNALED(status)) {
        result.status = ChildResult::signalled;
        result.signal = WTERMSIG(status);
    } else {
        result.status = ChildResult::not_started;
        result.error = errno;
    }
    return result;
}

} // namespace os
