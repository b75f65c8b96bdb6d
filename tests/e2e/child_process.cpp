/*
 * Starts a program as a child process, feeds its standard input, gathers what it prints and
 * reports how it ended. An ExecPlan is filled before fork and used up by exec_program in the
 * child, while the parent keeps the other pipe ends in a PipedChild. run_piped and
 * run_conversation share one path: start_piped, a poll loop bounded by a deadline, then
 * finish_piped, which reaps or kills the child. A descriptor of -1 means closed, and the loops run
 * until both output descriptors reach that state.
 */
#include "tests/e2e/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace e2e {

// Clamped at zero because poll takes a negative timeout as "wait for ever"; a deadline 20 ms past
// gives 0, not -20.
milliseconds left_until(clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<milliseconds>(deadline - clock::now());
    return left.count() > 0 ? left : milliseconds{0};
}

// argv and envp point into the strings of command and env_strings, so each list is complete before
// its pointers are taken: a later push_back could move the strings and leave the pointers
// dangling. For the same reason neither list may change afterwards.
ExecPlan::ExecPlan(const RunOptions& options, const std::vector<std::string>& run)
        : dir(options.dir), file_size_limit(options.file_size_limit), allows_core(options.allows_core),
          kept_fds(options.kept_fds), command(run)
    {
        if (command.empty()) {
            command.push_back(options.binary.empty() ? std::string(ZEB_BINARY) : options.binary);
            command.insert(command.end(), options.args.begin(), options.args.end());
        }
        for (auto& word : command)
            argv.push_back(word.data());
        // execve finds the end of both arrays by a null pointer.
        argv.push_back(nullptr);
        const char* path = std::getenv("PATH");
        env_strings.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
        env_strings.push_back("TERM=xterm");
        if (!options.locale.empty()) {
            env_strings.push_back("LANG=" + options.locale);
            env_strings.push_back("LC_ALL=" + options.locale);
        }
        for (const auto& [name, value] : options.env)
            env_strings.push_back(name + "=" + value);
        for (auto& s : env_strings)
            envp.push_back(s.data());
        envp.push_back(nullptr);
}

// Runs between fork and exec, so it reports failure only by exit code: 125 for a descriptor, 126
// for the directory, 127 for the program itself.
void exec_program(ExecPlan& plan)
{
    for (int sig = 1; sig < NSIG; ++sig)
        signal(sig, SIG_DFL);
    // The signal mask survives execve, so a signal blocked in the test process would otherwise
    // stay blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Starts at 0 for both limits; only when cores are allowed and the present limits can be read
    // is the soft limit raised to the hard one.
    rlimit core{0, 0};
    if (plan.allows_core && getrlimit(RLIMIT_CORE, &core) == 0)
        core.rlim_cur = core.rlim_max;
    setrlimit(RLIMIT_CORE, &core);
    // Soft and hard limit are set alike, so an unprivileged program cannot raise its own again. 0
    // is a real limit; only a negative value means none.
    if (plan.file_size_limit >= 0) {
        rlimit size_limit{static_cast<rlim_t>(plan.file_size_limit), static_cast<rlim_t>(plan.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &size_limit);
    }
    // Clearing the descriptor flags removes close-on-exec.
    for (int fd : plan.kept_fds) {
        if (fcntl(fd, F_SETFD, 0) != 0)
            _exit(125);
    }
    if (!plan.dir.empty() && chdir(plan.dir.c_str()) != 0)
        _exit(126);
    // execve does not search PATH, and a relative program path is resolved after the chdir above,
    // against plan.dir.
    execve(plan.argv[0], plan.argv.data(), plan.envp.data());
    _exit(127);
}

// Copes with short writes by advancing past what was taken, and waits in poll when a non-blocking
// descriptor is full. A count of 0 succeeds without writing.
bool write_all(int fd, const char* bytes, size_t count)
{
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 1000) < 0 && errno != EINTR)
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

int read_some(int fd, std::string& into)
{
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<size_t>(n));
            return 1;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return -1;
        return 0; // end of file, or EIO once the pty's slave side is closed
    }
}

// The present flags are read first so that setting O_NONBLOCK keeps the others.
void set_nonblocking(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void close_fd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

ExitStatus decode_status(int raw)
{
    ExitStatus status;
    if (WIFEXITED(raw))
        status.code = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) {
        status.signal = WTERMSIG(raw);
        status.core_dumped = WCOREDUMP(raw);
    }
    return status;
}

// Polls with WNOHANG every half millisecond. The child is asked before the clock is, so a deadline
// already past still allows one try. An error from waitpid also gives false.
bool reap(pid_t pid, clock::time_point deadline, ExitStatus& status)
{
    for (;;) {
        int raw = 0;
        pid_t r = waitpid(pid, &raw, WNOHANG);
        if (r == pid) {
            status = decode_status(raw);
            return true;
        }
        if (r < 0 && errno != EINTR)
            return false;
        if (clock::now() >= deadline)
            return false;
        usleep(500);
    }
}

namespace {

// The program in a new session without a controlling terminal, its three
// standard streams pipes: ours non-blocking. False when it could not start.
struct PipedChild {
    pid_t pid = -1;
    int to_child = -1;
    int from_out = -1;
    int from_err = -1;
};

bool start_piped(ExecPlan& plan, PipedChild& child)
{
    // A program that ends before reading all of its input must not kill us.
    signal(SIGPIPE, SIG_IGN);
    // All six start at -1 so that, when a later pipe2 fails, close_fd skips the ends never opened.
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]})
            close_fd(*fd);
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (setsid() < 0)
            _exit(125);
        // The copies made by dup2 stay open across exec, while the pipe ends they came from carry
        // O_CLOEXEC and vanish.
        if (dup2(in[0], STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 ||
            dup2(err[1], STDERR_FILENO) < 0)
            _exit(125);
        exec_program(plan);
    }
    // The parent must drop the child's ends: while it held a write end itself, reading the output
    // would never come to an end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    child = PipedChild{pid, in[1], out[0], err[0]};
    if (pid < 0) {
        close_fd(child.to_child);
        close_fd(child.from_out);
        close_fd(child.from_err);
        return false;
    }
    // This affects only the parent's ends; the program still sees ordinary blocking streams.
    set_nonblocking(child.to_child);
    set_nonblocking(child.from_out);
    set_nonblocking(child.from_err);
    return true;
}

// Reads what the program wrote on `fd` into `into`; closes it at its end.
void drain(int& fd, std::string& into)
{
    // Reads until nothing is left for now (-1, descriptor kept) or the end is reached (0,
    // descriptor closed).
    int status;
    while ((status = read_some(fd, into)) > 0) { }
    if (status == 0)
        close_fd(fd);
}

// Closing the input first lets a program still waiting for it see the end and exit. If it outlasts
// the deadline it is killed, then waited for without limit so that no zombie remains; status then
// tells of the signal while finished stays false.
void finish_piped(PipedChild& child, clock::time_point deadline, PipedResult& result)
{
    close_fd(child.to_child);
    close_fd(child.from_out);
    close_fd(child.from_err);
    result.finished = reap(child.pid, deadline, result.status);
    if (!result.finished) {
        kill(child.pid, SIGKILL);
        int raw = 0;
        while (waitpid(child.pid, &raw, 0) < 0 && errno == EINTR) { }
        result.status = decode_status(raw);
    }
}

} // namespace

PipedResult run_piped(const RunOptions& options, const std::string& input, milliseconds timeout)
{
    PipedResult result;
    ExecPlan plan(options);
    PipedChild child;
    if (!start_piped(plan, child))
        return result;
    int& to_child = child.to_child;
    int& from_out = child.from_out;
    int& from_err = child.from_err;

    auto deadline = clock::now() + timeout;
    size_t written = 0;
    if (input.empty())
        close_fd(to_child);
    // Input still unsent does not keep the loop going; it ends once both outputs are closed.
    while ((from_out >= 0 || from_err >= 0) && clock::now() < deadline) {
        pollfd fds[3];
        int nfds = 0;
        if (to_child >= 0)
            fds[nfds++] = {to_child, POLLOUT, 0};
        if (from_out >= 0)
            fds[nfds++] = {from_out, POLLIN, 0};
        if (from_err >= 0)
            fds[nfds++] = {from_err, POLLIN, 0};
        int r = poll(fds, static_cast<nfds_t>(nfds),
            static_cast<int>(std::min(left_until(deadline), milliseconds{50}).count()));
        if (r < 0 && errno != EINTR)
            break;
        // After a timeout or an interrupted poll r is not positive, and revents is not looked at.
        for (int i = 0; i < nfds && r > 0; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == to_child) {
                // The pipe may take only part: of 100000 bytes, if 65536 go in, the next round
                // sends the remaining 34464.
                ssize_t n = write(to_child, input.data() + written, input.size() - written);
                if (n > 0)
                    written += static_cast<size_t>(n);
                // A program that has stopped reading makes the write fail with EPIPE; the rest of
                // the input is dropped, but its output is still collected.
                if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size())
                    close_fd(to_child);
            } else if (fds[i].fd == from_out) {
                drain(from_out, result.out);
            } else {
                drain(from_err, result.err);
            }
        }
    }
    finish_piped(child, deadline, result);
    return result;
}

ConversationResult run_conversation(
    const RunOptions& options, const std::vector<Exchange>& exchanges, milliseconds timeout)
{
    ConversationResult result;
    ExecPlan plan(options);
    PipedChild child;
    if (!start_piped(plan, child))
        return result;
    auto deadline = clock::now() + timeout;
    std::size_t seen = 0; // of standard output, taken by the questions answered
    while ((child.from_out >= 0 || child.from_err >= 0) && clock::now() < deadline) {
        if (result.answered < exchanges.size()) {
            const Exchange& next = exchanges[result.answered];
            // Searching from seen keeps a repeated question from matching old text: with "Go? "
            // asked twice, the first match sets seen to 4 and the second must start at 4 or later.
            const std::size_t at = result.out.find(next.question, seen);
            if (at != std::string::npos) {
                seen = at + next.question.size();
                if (!write_all(child.to_child, next.answer.data(), next.answer.size()))
                    break;
                ++result.answered;
                if (result.answered == exchanges.size())
                    close_fd(child.to_child);
                // The next question may already be in the output read so far, so it is looked for
                // before waiting in poll again.
                continue;
            }
        }
        pollfd fds[2];
        nfds_t nfds = 0;
        if (child.from_out >= 0)
            fds[nfds++] = {child.from_out, POLLIN, 0};
        if (child.from_err >= 0)
            fds[nfds++] = {child.from_err, POLLIN, 0};
        if (poll(fds, nfds, static_cast<int>(std::min(left_until(deadline), milliseconds{50}).count())) < 0 &&
            errno != EINTR)
            break;
        // Both are drained without looking at revents; being non-blocking, an empty one returns at
        // once.
        if (child.from_out >= 0)
            drain(child.from_out, result.out);
        if (child.from_err >= 0)
            drain(child.from_err, result.err);
    }
    finish_piped(child, deadline, result);
    return result;
}

} // namespace e2e
