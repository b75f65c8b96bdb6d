/*
 * Runs a child process on a new pseudo-terminal and drives it like someone at a keyboard, using
 * /proc to learn when it has finished reacting. The constructor sets up the descriptors and forks;
 * after that, output comes in only through pump(), which feeds the byte log, the screen and the
 * stderr text, so the waits must keep pumping to see anything new. settle() joins pump() with the
 * read counter and the current system call to decide that the program is idle. Once the master
 * reports its end, master_closed_ stays true and only reaping is left.
 */
#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace e2e {
namespace {

// After the program blocks in a read, output it wrote just before may still
// be on its way through the pty; this long without a byte means it is done.
constexpr milliseconds kQuietPeriod{3};
// The program waits 50 ms after a lone Escape for the rest of a sequence.
constexpr milliseconds kEscapeWait{60};

// Some Linux architectures have no plain poll or select call, hence the guards; ppoll and pselect6
// stand in for them there.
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
    // Each early return in this constructor leaves pid_ at -1, so started() is false and the waits
    // fail at once.
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
        return;
    if (options.clears_onlcr) {
        termios modes{};
        tcgetattr(slave, &modes);
        modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
        tcsetattr(slave, TCSANOW, &modes);
    }
    // Read after the optional ONLCR change, so that a later same_modes() check does not count that
    // change as the program's doing.
    tcgetattr(slave, &modes_before_);

    int stdin_fd = -1;
    if (options.stdin_text) {
        int in_pipe[2] = {-1, -1};
        // Written before the program starts: more than a pipe holds would block.
        if (options.stdin_text->size() > 65536 || pipe2(in_pipe, O_CLOEXEC) != 0 ||
            !write_all(in_pipe[1], options.stdin_text->data(), options.stdin_text->size())) {
            close_fd(in_pipe[0]);
            close_fd(in_pipe[1]);
            close(slave);
            return;
        }
        stdin_fd = in_pipe[0];
        // The program sees end of file after the text only when no write end is left. A writer
        // kept here is close-on-exec, so the program does not inherit one of its own.
        if (options.keeps_stdin_open)
            stdin_writer_ = in_pipe[1];
        else
            close_fd(in_pipe[1]);
    }
    int err_pipe[2] = {-1, -1};
    int stdout_fd = -1;
    if (!options.stdout_path.empty())
        stdout_fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if ((options.separate_stderr && pipe2(err_pipe, O_CLOEXEC) != 0) ||
        (!options.stdout_path.empty() && stdout_fd < 0)) {
        close_fd(stdin_fd);
        close_fd(stdout_fd);
        close_fd(err_pipe[0]);
        close_fd(err_pipe[1]);
        close(slave);
        return;
    }

    pid_ = fork();
    if (pid_ == 0) {
        // openpty() sets no close-on-exec flag, so the child drops its copy of the master by hand.
        close(master_);
        // login_tty() starts a new session with the slave as controlling terminal and puts it on
        // descriptors 0, 1 and 2. The redirections must come after it or they would be
        // overwritten. The dup2 copies lose the close-on-exec flag, so they survive into the
        // program while the originals vanish.
        if (login_tty(slave) != 0)
            _exit(125);
        if (stdin_fd >= 0 && dup2(stdin_fd, STDIN_FILENO) < 0)
            _exit(125);
        if (err_pipe[1] >= 0 && dup2(err_pipe[1], STDERR_FILENO) < 0)
            _exit(125);
        if (stdout_fd >= 0 && dup2(stdout_fd, STDOUT_FILENO) < 0)
            _exit(125);
        exec_program(plan);
    }
    // The master and the stderr pipe report their end only when the last descriptor on the far
    // side is closed, so the parent must give up its copies or wait_exit() would run into its
    // deadline.
    close(slave);
    close_fd(stdin_fd);
    close_fd(stdout_fd);
    close_fd(err_pipe[1]);
    stderr_fd_ = err_pipe[0];
    if (pid_ < 0) {
        close_fd(stderr_fd_);
        return;
    }
    watched_ = pid_;
    // pump() reads until nothing is left, which would hang on a blocking descriptor.
    set_nonblocking(master_);
    if (stderr_fd_ >= 0)
        set_nonblocking(stderr_fd_);
}

PtySession::~PtySession()
{
    // After reaping, the process number may belong to another process, so it is signalled only
    // while reaped_ is false.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        drain_and_reap(clock::now() + kDefaultTimeout);
    }
    close_fd(master_);
    close_fd(stderr_fd_);
    close_fd(stdin_writer_);
}

void PtySession::take_output(const char* bytes, size_t count)
{
    output_.append(bytes, count);
    screen_.feed(bytes, count);
}

// Waits up to `wait` for either stream, then takes all that is at hand. True means that bytes
// came; a timeout, an interrupted poll or a bare end of stream gives false. Ended streams are left
// out of the poll, since they would count as ready every time and turn the callers' waits into
// busy loops.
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
            // A status of 0 marks the end of the stream; a negative one ends only this round and
            // leaves the descriptor in use.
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

// Gives the kernel's count of read calls made by the watched process: the line "syscr: 42" splits
// into the key and 42. The result is -1 when the file cannot be read.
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
    // A program waiting on a child of its own (an mtools run) polls its
    // pipe: that is work, not a wait for a key.
    const std::string proc = "/proc/" + std::to_string(watched_);
    std::ifstream children(proc + "/task/" + std::to_string(watched_) + "/children");
    std::string child;
    if (children >> child)
        return false;
    // The first field is the number of the system call the process is blocked in. For a running
    // process it is a word instead, so the extraction fails and the answer is false.
    std::ifstream sc(proc + "/syscall");
    long nr = -1;
    return (sc >> nr) && is_read_or_poll(nr);
}

// Succeeds once the program has been ready, silent and at the same read count for kQuietPeriod;
// any change starts the period again. With need_read the count must also pass reads_at_send_: if
// that was 41, nothing counts as ready before 42. An ended program gives true as well, so callers
// that care must check master_closed_.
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

// Looks at the screen before each pump, so text already shown succeeds even with a zero timeout,
// and the program's last output is still searched after it ends. Text that wraps over two rows is
// not found.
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

bool PtySession::wait_input_waiting(int bytes, milliseconds timeout)
{
    // The terminal's side, opened for the question only: held open it would
    // keep the master from seeing the program's end.
    const char* name = started() && !master_closed_ ? ptsname(master_) : nullptr;
    // O_NOCTTY keeps the test process from taking this as its own controlling terminal.
    const int terminal = name != nullptr ? open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (terminal < 0)
        return false;
    const clock::time_point deadline = clock::now() + timeout;
    int waiting = 0;
    while (ioctl(terminal, FIONREAD, &waiting) == 0 && waiting < bytes && clock::now() < deadline)
        pump(milliseconds{1});
    close(terminal);
    return waiting >= bytes;
}

bool PtySession::write_stdin(const std::string& bytes)
{
    return stdin_writer_ >= 0 && write_all(stdin_writer_, bytes.data(), bytes.size());
}

bool PtySession::send_key(const std::string& key, milliseconds timeout)
{
    if (!started() || master_closed_)
        return false;
    auto deadline = clock::now() + timeout;
    // Counted before the write: a fast program could otherwise read the key first, and settle()
    // would then wait for a read that never comes.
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
    // A wait that merely times out reads nothing, so no further read is asked for here.
    return settle(deadline, false);
}

// The timeout holds for each byte, so five keys at 1000 ms may take 5 s in all. Escape sequences
// belong in send_key(), as they would be split here.
bool PtySession::type(const std::string& keys, milliseconds timeout)
{
    for (char c : keys) {
        if (!send_key(std::string(1, c), timeout))
            return false;
    }
    return true;
}

// Goes to the process started, even when follow() has set another one to watch.
bool PtySession::send_signal(int signal_number)
{
    return started() && !reaped_ && kill(pid_, signal_number) == 0;
}

// Leaves the process reaped in either case: if the deadline passes, it is killed and waited for
// without a limit.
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
    // Changed only after the terminal accepted the size, so that both keep the same number of
    // rows.
    screen_.resize(rows);
    return true;
}

// Drains before reaping, because a program blocked on a full terminal could never exit. Unlike
// drain_and_reap() it kills nothing, so after a timeout it can be called again.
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

int PtySession::cursor_row() const { return cursor0().row + 1; }
int PtySession::cursor_col() const { return cursor0().col + 1; }

std::string PtySession::screen_dump() const
{
    std::ostringstream out;
    out << "screen (cursor row " << cursor_row() << ", column " << cursor_col() << (reaped_ ? ", ended" : "")
        << "):\n";
    const auto all = lines();
    // Numbers count from the first scrolled-off line: with three lines gone, screen row 1 is
    // printed as " 4|".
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
    // The master stays open until the destructor, so this still works after wait_exit(). Without a
    // master the result is all zeros.
    if (master_ >= 0)
        tcgetattr(master_, &t);
    return t;
}

// Compares field by field, since padding bytes in the structure could differ between equal modes.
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
