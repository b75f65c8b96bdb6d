// The terminal taken is changed from normal code and signal handlers alike:
// its state is set once at start-up and then only through sig_atomic_t
// flags, and every call here that a handler reaches is async-signal-safe.
#include "os/tty.h"

#include <cerrno>
#include <csignal>

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "os/clock.h"

namespace os {

namespace {

int taken_fd = -1; // the terminal taken; -1 before tty_take succeeds
struct termios found_mode;
struct termios program_mode;
volatile std::sig_atomic_t is_mode_wanted = 0;
volatile std::sig_atomic_t is_mode_applied = 0;

// TCSANOW: TCSAFLUSH would throw away keys typed ahead.
void set_mode(const struct termios& mode)
{
    while (tcsetattr(taken_fd, TCSANOW, &mode) != 0 && errno == EINTR) {
    }
}

bool is_foreground() { return tcgetpgrp(taken_fd) == getpgrp(); }

// False when nothing came within timeout_ms (negative: waits for ever).
bool wait_for(int fd, short events, int timeout_ms)
{
    long deadline = timeout_ms >= 0 ? monotonic_ms() + timeout_ms : 0;
    for (;;) {
        struct pollfd ready {fd, events, 0};
        int wait_ms = timeout_ms;
        if (timeout_ms >= 0) {
            long left = deadline - monotonic_ms();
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

} // namespace

struct termios program_mode_of(const struct termios& found)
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

bool tty_take(int fd)
{
    if (tcgetattr(fd, &found_mode) != 0) {
        return false;
    }
    program_mode = program_mode_of(found_mode);
    taken_fd = fd;
    return true;
}

void tty_enter()
{
    if (taken_fd >= 0) {
        is_mode_wanted = 1;
        tty_reapply();
    }
}

void tty_restore()
{
    is_mode_wanted = 0;
    tty_release_for_stop();
}

void tty_release_for_stop()
{
    if (is_mode_applied) {
        is_mode_applied = 0;
        set_mode(found_mode);
    }
}

void tty_reapply()
{
    if (is_mode_wanted && taken_fd >= 0 && is_foreground()) {
        is_mode_applied = 1; // first: a signal in between still restores
        set_mode(program_mode);
    }
}

bool is_tty(int fd) { return isatty(fd) == 1; }

bool is_same_tty(int fd_a, int fd_b)
{
    struct stat a {};
    struct stat b {};
    return isatty(fd_a) && isatty(fd_b) && fstat(fd_a, &a) == 0 && fstat(fd_b, &b) == 0 &&
           a.st_rdev == b.st_rdev;
}

bool is_lf_sent_as_crlf(int fd)
{
    struct termios mode {};
    return tcgetattr(fd, &mode) == 0 && (mode.c_oflag & OPOST) != 0 && (mode.c_oflag & ONLCR) != 0;
}

TtySize tty_size(int fd)
{
    struct winsize size {};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) {
        return {0, 0};
    }
    return {size.ws_row, size.ws_col};
}

long read_within(int fd, unsigned char* buffer, std::size_t size, int timeout_ms)
{
    if (timeout_ms >= 0 && !wait_for(fd, POLLIN, timeout_ms)) {
        return kReadTimedOut;
    }
    for (;;) {
        ssize_t got = read(fd, buffer, size);
        if (got > 0) {
            return static_cast<long>(got);
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait_for(fd, POLLIN, -1);
            continue;
        }
        return 0; // end of file, or the terminal hung up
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

const char* locale_codeset() { return nl_langinfo(CODESET); }

} // namespace os
