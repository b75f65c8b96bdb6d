// The real ConsoleIo: the input source, the program's mode on the
// terminal of standard input, reads with the escape timeout, writes, the
// line end the output's terminal wants, and the screen size.

#include "terminal/terminal.h"
#include "terminal/console.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "os/clock.h"
#include "os/signals.h"
#include "terminal/console_io.h"
#include "terminal/display_text.h"

namespace terminal {

namespace {

int key_fd = -1; // standard input when it is a terminal; -1 otherwise
struct termios found_mode;
struct termios program_mode;
volatile std::sig_atomic_t is_mode_wanted = 0;
volatile std::sig_atomic_t is_mode_applied = 0;
volatile std::sig_atomic_t is_size_stale = 1;

// TCSANOW: TCSAFLUSH would throw away keys typed ahead.
void set_mode(const struct termios& mode)
{
    while (tcsetattr(key_fd, TCSANOW, &mode) != 0 && errno == EINTR) {
    }
}

bool is_foreground() { return tcgetpgrp(key_fd) == getpgrp(); }

// False when nothing came within timeout_ms (negative: waits for ever).
bool wait_for(int fd, short events, int timeout_ms)
{
    long deadline = timeout_ms >= 0 ? os::monotonic_ms() + timeout_ms : 0;
    for (;;) {
        struct pollfd ready {fd, events, 0};
        int wait_ms = timeout_ms;
        if (timeout_ms >= 0) {
            long left = deadline - os::monotonic_ms();
            wait_ms = left > 0 ? static_cast<int>(left) : 0;
        }
        int result = poll(&ready, 1, wait_ms);
        if (result > 0) {
            return true;
        }
        if (result == 0) {
            return false;
        }
        if (errno != EINTR) {
            return true; // the read or write that follows tells what is wrong
        }
    }
}

void write_all(int fd, const char* bytes, std::size_t count)
{
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait_for(fd, POLLOUT, -1);
        } else {
            return; // the screen is gone; nothing else can show it
        }
    }
}

// The one buffered reader of standard input, so bytes read ahead for one
// read stay for the next.
class ByteReader {
public:
    void attach(int fd) { fd_ = fd; }

    int next(int timeout_ms)
    {
        if (at_ < length_) {
            return buffer_[at_++];
        }
        if (has_ended_ || fd_ < 0) {
            return kInputEnd;
        }
        if (timeout_ms >= 0 && !wait_for(fd_, POLLIN, timeout_ms)) {
            return kTimedOut;
        }
        for (;;) {
            ssize_t got = read(fd_, buffer_, sizeof buffer_);
            if (got > 0) {
                length_ = static_cast<std::size_t>(got);
                at_ = 0;
                return buffer_[at_++];
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                wait_for(fd_, POLLIN, -1);
                continue;
            }
            has_ended_ = true; // end of file, or the terminal hung up
            return kInputEnd;
        }
    }

private:
    int fd_ = -1;
    unsigned char buffer_[512] = {};
    std::size_t length_ = 0;
    std::size_t at_ = 0;
    bool has_ended_ = false;
};

class TerminalIo final : public ConsoleIo {
public:
    void start(InputSource source, Charset charset, bool is_err_on_screen)
    {
        source_ = source;
        charset_ = charset;
        is_err_on_screen_ = is_err_on_screen;
        is_out_terminal_ = isatty(STDOUT_FILENO) == 1;
        adds_cr_ = is_out_terminal_ && is_cr_added_by_terminal(STDOUT_FILENO);
        input_.attach(STDIN_FILENO);
    }

    InputSource source() const override { return source_; }
    int read_key_byte(int timeout_ms) override { return input_.next(timeout_ms); }
    void write_out(const char* bytes, std::size_t count) override { write_all(STDOUT_FILENO, bytes, count); }
    void write_err(const char* bytes, std::size_t count) override { write_all(STDERR_FILENO, bytes, count); }
    int screen_rows() override
    {
        refresh_size();
        return rows_;
    }
    int screen_cols() override
    {
        refresh_size();
        return cols_;
    }
    [[noreturn]] void end_process(int status) override
    {
        terminal_restore();
        std::exit(status);
    }
    Charset charset() const override { return charset_; }
    bool is_err_on_screen() const override { return is_err_on_screen_; }
    bool is_out_terminal() const override { return is_out_terminal_; }
    bool adds_cr_before_lf() const override { return adds_cr_; }

private:
    void refresh_size()
    {
        if (!is_size_stale) {
            return;
        }
        is_size_stale = 0;
        struct winsize size {};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
            rows_ = size.ws_row > 0 ? size.ws_row : 25;
            cols_ = size.ws_col > 0 ? size.ws_col : 80;
        } else {
            rows_ = 25; // not a terminal
            cols_ = 80;
        }
    }

    // The terminal's own output processing: with OPOST and ONLCR it sends
    // CR LF for each LF, so the console's CR LF would arrive as CR CR LF.
    static bool is_cr_added_by_terminal(int fd)
    {
        struct termios mode {};
        return tcgetattr(fd, &mode) == 0 && (mode.c_oflag & OPOST) != 0 && (mode.c_oflag & ONLCR) != 0;
    }

    InputSource source_ = InputSource::stream;
    Charset charset_ = Charset::utf8;
    bool is_err_on_screen_ = false;
    bool is_out_terminal_ = false;
    bool adds_cr_ = false;
    ByteReader input_;
    int rows_ = 25;
    int cols_ = 80;
};

TerminalIo terminal_io;

// A stream leaves every terminal as it is: a script typed in a terminal
// reads its keys from the script, and Ctrl-C stops it as any pipeline.
InputSource choose_source()
{
    if (isatty(STDIN_FILENO)) {
        key_fd = STDIN_FILENO;
        return InputSource::terminal;
    }
    key_fd = -1;
    return InputSource::stream;
}

bool is_same_terminal(int fd_a, int fd_b)
{
    struct stat a {};
    struct stat b {};
    return isatty(fd_a) && isatty(fd_b) && fstat(fd_a, &a) == 0 && fstat(fd_b, &b) == 0 &&
           a.st_rdev == b.st_rdev;
}

// Keys one at a time, unechoed, Enter as 13, Ctrl-C as the byte 3; ISIG
// stays, so Ctrl-\ quits and Ctrl-Z suspends. Output processing as found.
struct termios make_program_mode(const struct termios& found)
{
    struct termios mode = found;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    mode.c_lflag |= ISIG;
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    mode.c_cc[VINTR] = _POSIX_VDISABLE;
    return mode;
}

void at_exit()
{
    write_final_line_break();
    terminal_restore();
}

} // namespace

void terminal_restore()
{
    is_mode_wanted = 0;
    terminal_release_for_stop();
}

void terminal_release_for_stop()
{
    if (is_mode_applied) {
        is_mode_applied = 0;
        set_mode(found_mode);
    }
}

void terminal_reapply()
{
    if (is_mode_wanted && key_fd >= 0 && is_foreground()) {
        is_mode_applied = 1; // first: a signal in between still restores
        set_mode(program_mode);
    }
}

void note_resize() { is_size_stale = 1; }

void write_final_line_break()
{
    std::size_t length = 0;
    const char* bytes = final_output(&length);
    write_all(STDOUT_FILENO, bytes, length);
}

} // namespace terminal

namespace terminal {

void console_start()
{
    std::setlocale(LC_CTYPE, "");
    Charset charset = charset_for_codeset(nl_langinfo(CODESET));
    InputSource source = choose_source();
    bool has_terminal = key_fd >= 0 && tcgetattr(key_fd, &found_mode) == 0;
    if (has_terminal) {
        program_mode = make_program_mode(found_mode);
    }
    terminal_io.start(source, charset, is_same_terminal(STDOUT_FILENO, STDERR_FILENO));
    console_install(&terminal_io);
    os::install_signal_handlers({terminal_restore, write_final_line_break, terminal_release_for_stop,
                                 terminal_reapply, note_resize});
    std::atexit(at_exit);
    if (has_terminal) {
        is_mode_wanted = 1;
        terminal_reapply();
    }
}

} // namespace terminal
