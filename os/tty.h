// Terminal devices: the one terminal the program takes into its own mode
// and gives back, what a terminal tells of itself, and the reads and writes
// of the console. Async-signal-safe but for tty_take and locale_codeset.
#pragma once

#include <cstddef>

struct termios;

namespace os {

constexpr int kStdinFd = 0;
constexpr int kStdoutFd = 1;
constexpr int kStderrFd = 2;

// The program's mode made of the modes `found`: keys one at a time,
// unechoed, Enter as 13, Ctrl-C as the byte 3; ISIG on, so Ctrl-\ quits and
// Ctrl-Z suspends. Output processing as found.
termios program_mode_of(const termios& found);

// Reads the modes of the terminal at `fd` as found and makes the program's
// mode of them; false, and nothing taken, when `fd` is no terminal. Once,
// at start-up, before tty_enter.
bool tty_take(int fd);
// The program's mode is wanted from now on: applied at once when the program
// is in the terminal's foreground, else at a later tty_reapply.
void tty_enter();
// Puts back the modes as found and wants the program's mode no more;
// idempotent.
void tty_restore();
// Puts back the modes as found for a stop; the program's mode stays wanted.
void tty_release_for_stop();
// Applies the program's mode again when it is wanted and the program is in
// the terminal's foreground.
void tty_reapply();

bool is_tty(int fd);
// Both descriptors are terminals, and the same one.
bool is_same_tty(int fd_a, int fd_b);
// The terminal at `fd` turns each LF into CR LF itself (OPOST and ONLCR
// on); false for no terminal.
bool is_lf_sent_as_crlf(int fd);

// 0 where the terminal does not tell.
struct TtySize {
    int rows;
    int cols;
};
// The window size of the terminal at `fd`; {0, 0} for no terminal.
TtySize tty_size(int fd);

constexpr long kReadTimedOut = -1;
// Up to `size` bytes of `fd` into `buffer`, waiting at most timeout_ms for
// the first (negative: for ever): how many were read, 0 at the end of the
// input or on an error (a terminal hung up), or kReadTimedOut.
long read_within(int fd, unsigned char* buffer, std::size_t size, int timeout_ms);
// All `count` bytes to `fd`, also when it does not block; a descriptor that
// fails ends the writing silently.
void write_all(int fd, const char* bytes, std::size_t count);

// The name of the character set of the LC_CTYPE locale in force ("UTF-8",
// "ISO-8859-1", "ANSI_X3.4-1968" ...).
const char* locale_codeset();

} // namespace os
