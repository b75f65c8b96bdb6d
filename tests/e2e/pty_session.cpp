#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace e2e {
namespace {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
// After the program blocks in a read, output it wrote just before may still
// be on its way through the pty; this long without a byte means it is done.
constexpr milliseconds kQuietPeriod{3};
// The program waits 50 ms after a lone Escape for the rest of a sequence.
constexpr milliseconds kEscapeWait{60};

using clock = std::chrono::steady_clock;

milliseconds left_until(clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<milliseconds>(deadline - clock::now());
    return left.count() > 0 ? left : milliseconds{0};
}

// Everything the child needs, made before fork so the child only calls
// async-signal-safe functions.
struct ExecPlan {
    std::vector<std::string> env_strings;
    std::vector<char*> envp;
    std::string dir;
    long file_size_limit;
    bool allows_core;
    std::vector<std::string> command;
    std::vector<char*> argv;

    explicit ExecPlan(const RunOptions& options, const std::vector<std::string>& run = {})
        : dir(options.dir), file_size_limit(options.file_size_limit), allows_core(options.allows_core),
          command(run)
    {
        if (command.empty()) {
            command.push_back(options.binary.empty() ? std::string(ZEB_BINARY) : options.binary);
            command.insert(command.end(), options.args.begin(), options.args.end());
        }
        for (auto& word : command)
            argv.push_back(word.data());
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
};

// In the child: default signal dispositions and an empty mask (the test
// process may ignore SIGPIPE), no core files unless asked for, then the
// program.
[[noreturn]] void exec_program(ExecPlan& plan)
{
    for (int sig = 1; sig < NSIG; ++sig)
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit core{0, 0};
    if (plan.allows_core && getrlimit(RLIMIT_CORE, &core) == 0)
        core.rlim_cur = core.rlim_max;
    setrlimit(RLIMIT_CORE, &core);
    if (plan.file_size_limit >= 0) {
        rlimit size_limit{static_cast<rlim_t>(plan.file_size_limit), static_cast<rlim_t>(plan.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &size_limit);
    }
    if (!plan.dir.empty() && chdir(plan.dir.c_str()) != 0)
        _exit(126);
    execve(plan.argv[0], plan.argv.data(), plan.envp.data());
    _exit(127);
}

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

// Reads what is there now: > 0 bytes appended, 0 at end, -1 nothing yet.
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

// Waits for the child until the deadline; false when it is still running.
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

std::string utf8(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// A never-written cell holds no character; the right half of a wide
// character holds (uint32_t)-1.
constexpr uint32_t kWideContinuation = 0xFFFFFFFFu;

std::string cells_text(const VTermScreenCell* cells, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        const VTermScreenCell& c = cells[i];
        if (c.chars[0] == kWideContinuation)
            continue;
        if (c.chars[0] == 0) {
            text += ' ';
            continue;
        }
        for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && c.chars[k] != 0; ++k)
            text += utf8(c.chars[k]);
    }
    return text;
}

std::string trim_right(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

bool is_read_or_poll(long nr)
{
    switch (nr) {
    case SYS_read:
#ifdef SYS_poll
    case SYS_poll:
#endif
#ifdef SYS_select
    case SYS_select:
#endif
    case SYS_ppoll:
    case SYS_pselect6:
        return true;
    default:
        return false;
    }
}

} // namespace

PtySession::PtySession(const PtyOptions& options)
{
    ExecPlan plan(options, options.command);
    int slave = -1;
    winsize size{};
    size.ws_row = kScreenRows;
    size.ws_col = kScreenCols;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
        return;
    tcgetattr(slave, &modes_before_);

    int stdin_fd = -1;
    if (options.stdin_text) {
        stdin_fd = memfd_create("zeb-stdin", MFD_CLOEXEC);
        if (stdin_fd < 0 || !write_all(stdin_fd, options.stdin_text->data(), options.stdin_text->size()) ||
            lseek(stdin_fd, 0, SEEK_SET) != 0) {
            close_fd(stdin_fd);
            close(slave);
            return;
        }
    }
    int err_pipe[2] = {-1, -1};
    if (options.separate_stderr && pipe2(err_pipe, O_CLOEXEC) != 0) {
        close_fd(stdin_fd);
        close(slave);
        return;
    }

    pid_ = fork();
    if (pid_ == 0) {
        close(master_);
        if (login_tty(slave) != 0)
            _exit(125);
        if (stdin_fd >= 0 && dup2(stdin_fd, STDIN_FILENO) < 0)
            _exit(125);
        if (err_pipe[1] >= 0 && dup2(err_pipe[1], STDERR_FILENO) < 0)
            _exit(125);
        exec_program(plan);
    }
    close(slave);
    close_fd(stdin_fd);
    close_fd(err_pipe[1]);
    stderr_fd_ = err_pipe[0];
    if (pid_ < 0) {
        close_fd(stderr_fd_);
        return;
    }
    watched_ = pid_;
    set_nonblocking(master_);
    if (stderr_fd_ >= 0)
        set_nonblocking(stderr_fd_);

    vt_ = vterm_new(kScreenRows, kScreenCols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.sb_pushline = [](int cols, const VTermScreenCell* cells, void* self) {
            static_cast<PtySession*>(self)->scrolled_.push_back(trim_right(cells_text(cells, cols)));
            return 1;
        };
        c.bell = [](void* self) {
            ++static_cast<PtySession*>(self)->bells_;
            return 1;
        };
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession()
{
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        drain_and_reap(clock::now() + kDefaultTimeout);
    }
    close_fd(master_);
    close_fd(stderr_fd_);
    if (vt_)
        vterm_free(vt_);
}

void PtySession::take_output(const char* bytes, size_t count)
{
    output_.append(bytes, count);
    vterm_input_write(vt_, bytes, count);
}

bool PtySession::pump(milliseconds wait)
{
    pollfd fds[2];
    int nfds = 0;
    if (!master_closed_)
        fds[nfds++] = {master_, POLLIN, 0};
    if (stderr_fd_ >= 0)
        fds[nfds++] = {stderr_fd_, POLLIN, 0};
    if (nfds == 0)
        return false;
    int r = poll(fds, static_cast<nfds_t>(nfds), static_cast<int>(wait.count()));
    if (r <= 0)
        return false;
    bool got = false;
    for (int i = 0; i < nfds; ++i) {
        if (fds[i].revents == 0)
            continue;
        if (fds[i].fd == master_) {
            std::string chunk;
            int status;
            while ((status = read_some(master_, chunk)) > 0) { }
            if (!chunk.empty()) {
                take_output(chunk.data(), chunk.size());
                got = true;
            }
            if (status == 0)
                master_closed_ = true;
        } else {
            int status;
            size_t before = stderr_.size();
            while ((status = read_some(stderr_fd_, stderr_)) > 0) { }
            got = got || stderr_.size() != before;
            if (status == 0)
                close_fd(stderr_fd_);
        }
    }
    return got;
}

long PtySession::read_count() const
{
    std::ifstream io("/proc/" + std::to_string(watched_) + "/io");
    std::string key;
    long value = 0;
    while (io >> key >> value) {
        if (key == "syscr:")
            return value;
    }
    return -1;
}

bool PtySession::is_blocked_reading() const
{
    std::ifstream sc("/proc/" + std::to_string(watched_) + "/syscall");
    long nr = -1;
    return (sc >> nr) && is_read_or_poll(nr);
}

bool PtySession::settle(clock::time_point deadline, bool need_read)
{
    bool quiet = false;
    clock::time_point quiet_since;
    long reads_seen = -1;
    for (;;) {
        bool got = pump(milliseconds{1});
        if (master_closed_)
            return true;
        long reads = read_count();
        bool ready = is_blocked_reading() && (!need_read || reads > reads_at_send_);
        if (!ready || got || reads != reads_seen) {
            quiet = false;
            reads_seen = reads;
        } else if (!quiet) {
            quiet = true;
            quiet_since = clock::now();
        } else if (clock::now() - quiet_since >= kQuietPeriod) {
            return true;
        }
        if (clock::now() >= deadline)
            return false;
    }
}

bool PtySession::wait_idle(milliseconds timeout)
{
    if (!started())
        return false;
    return settle(clock::now() + timeout, false) && !master_closed_;
}

bool PtySession::wait_for_text(const std::string& text, milliseconds timeout)
{
    if (!started())
        return false;
    auto deadline = clock::now() + timeout;
    for (;;) {
        for (const auto& line : lines()) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        if (master_closed_ || clock::now() >= deadline)
            return false;
        pump(std::min(left_until(deadline), milliseconds{20}));
    }
}

bool PtySession::write_raw(const std::string& bytes)
{
    return started() && !master_closed_ && write_all(master_, bytes.data(), bytes.size());
}

bool PtySession::send_key(const std::string& key, milliseconds timeout)
{
    if (!started() || master_closed_)
        return false;
    auto deadline = clock::now() + timeout;
    reads_at_send_ = read_count();
    if (!write_all(master_, key.data(), key.size()))
        return false;
    if (!settle(deadline, true))
        return false;
    if (key != "\x1b" || master_closed_)
        return true;
    // The program is now in its wait for a following byte; let it run out.
    auto until = clock::now() + kEscapeWait;
    while (clock::now() < until && !master_closed_)
        pump(left_until(until));
    return settle(deadline, false);
}

bool PtySession::type(const std::string& keys, milliseconds timeout)
{
    for (char c : keys) {
        if (!send_key(std::string(1, c), timeout))
            return false;
    }
    return true;
}

bool PtySession::send_signal(int signal_number)
{
    return started() && !reaped_ && kill(pid_, signal_number) == 0;
}

void PtySession::drain_and_reap(clock::time_point deadline)
{
    while (!master_closed_ && clock::now() < deadline)
        pump(std::min(left_until(deadline), milliseconds{20}));
    while (stderr_fd_ >= 0 && clock::now() < deadline)
        pump(std::min(left_until(deadline), milliseconds{20}));
    if (reap(pid_, deadline, status_)) {
        reaped_ = true;
    } else {
        kill(pid_, SIGKILL);
        int raw = 0;
        while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) { }
        status_ = decode_status(raw);
        reaped_ = true;
    }
}

bool PtySession::wait_exit(milliseconds timeout)
{
    if (!started())
        return false;
    if (reaped_)
        return true;
    auto deadline = clock::now() + timeout;
    while (!master_closed_ && clock::now() < deadline)
        pump(std::min(left_until(deadline), milliseconds{20}));
    if (!master_closed_)
        return false;
    while (stderr_fd_ >= 0 && clock::now() < deadline)
        pump(std::min(left_until(deadline), milliseconds{20}));
    if (!reap(pid_, deadline, status_))
        return false;
    reaped_ = true;
    return true;
}

bool PtySession::resize(int rows)
{
    if (!started() || master_closed_ || rows < 1)
        return false;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = kScreenCols;
    // The kernel sends SIGWINCH to the terminal's foreground group.
    if (ioctl(master_, TIOCSWINSZ, &size) != 0)
        return false;
    vterm_set_size(vt_, rows, kScreenCols);
    rows_ = rows;
    return true;
}

std::string PtySession::row(int row) const
{
    if (!screen_)
        return std::string();
    VTermScreenCell cells[kScreenCols];
    for (int col = 0; col < kScreenCols; ++col) {
        cells[col] = VTermScreenCell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cells[col]);
    }
    return cells_text(cells, kScreenCols);
}

std::string PtySession::row_trimmed(int row) const { return trim_right(this->row(row)); }

char32_t PtySession::cell(int row, int col) const
{
    if (!screen_)
        return U' ';
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    return c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
}

Position PtySession::cursor0() const
{
    if (!vt_)
        return {};
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row, pos.col};
}

int PtySession::cursor_row() const { return cursor0().row + 1; }
int PtySession::cursor_col() const { return cursor0().col + 1; }

std::vector<std::string> PtySession::lines() const
{
    std::vector<std::string> all = scrolled_;
    for (int r = 1; screen_ && r <= rows_; ++r)
        all.push_back(row_trimmed(r));
    while (!all.empty() && all.back().empty())
        all.pop_back();
    return all;
}

std::string PtySession::screen_dump() const
{
    std::ostringstream out;
    out << "screen (cursor row " << cursor_row() << ", column " << cursor_col() << (reaped_ ? ", ended" : "")
        << "):\n";
    const auto all = lines();
    for (size_t i = 0; i < all.size(); ++i)
        out << (i + 1 < 10 ? " " : "") << i + 1 << "|" << all[i] << "\n";
    if (!stderr_.empty())
        out << "stderr: " << stderr_ << "\n";
    return out.str();
}

termios PtySession::modes() const
{
    // On Linux the master answers with the modes of the terminal side.
    termios t{};
    if (master_ >= 0)
        tcgetattr(master_, &t);
    return t;
}

PipedResult run_piped(const RunOptions& options, const std::string& input, milliseconds timeout)
{
    PipedResult result;
    ExecPlan plan(options);
    // A program that ends before reading all of its input must not kill us.
    signal(SIGPIPE, SIG_IGN);
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]})
            close_fd(*fd);
        return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (setsid() < 0)
            _exit(125);
        if (dup2(in[0], STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 ||
            dup2(err[1], STDERR_FILENO) < 0)
            _exit(125);
        exec_program(plan);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    int to_child = in[1], from_out = out[0], from_err = err[0];
    if (pid < 0) {
        close_fd(to_child);
        close_fd(from_out);
        close_fd(from_err);
        return result;
    }
    set_nonblocking(to_child);
    set_nonblocking(from_out);
    set_nonblocking(from_err);

    auto deadline = clock::now() + timeout;
    size_t written = 0;
    if (input.empty())
        close_fd(to_child);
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
        for (int i = 0; i < nfds && r > 0; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == to_child) {
                ssize_t n = write(to_child, input.data() + written, input.size() - written);
                if (n > 0)
                    written += static_cast<size_t>(n);
                if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size())
                    close_fd(to_child);
            } else {
                int& fd = fds[i].fd == from_out ? from_out : from_err;
                std::string& into = fds[i].fd == from_out ? result.out : result.err;
                int status;
                while ((status = read_some(fd, into)) > 0) { }
                if (status == 0)
                    close_fd(fd);
            }
        }
    }
    close_fd(to_child);
    close_fd(from_out);
    close_fd(from_err);
    result.finished = reap(pid, deadline, result.status);
    if (!result.finished) {
        kill(pid, SIGKILL);
        int raw = 0;
        while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) { }
        result.status = decode_status(raw);
    }
    return result;
}

bool same_modes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
        a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
        cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describe_modes(const termios& t)
{
    char text[160];
    std::snprintf(text, sizeof text,
        "iflag %#o oflag %#o cflag %#o lflag %#o VINTR %d VQUIT %d VMIN %d VTIME %d",
        static_cast<unsigned>(t.c_iflag), static_cast<unsigned>(t.c_oflag), static_cast<unsigned>(t.c_cflag),
        static_cast<unsigned>(t.c_lflag), t.c_cc[VINTR], t.c_cc[VQUIT], t.c_cc[VMIN], t.c_cc[VTIME]);
    return text;
}

} // namespace e2e
