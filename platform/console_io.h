// What the console needs of the outside world: bytes in, bytes out, the
// screen's size and the way out. The terminal provides the real one; tests
// install their own to drive the console with literal bytes.
#pragma once

#include <cstddef>

#include "platform/display_text.h"

namespace platform {

constexpr int kTimedOut = -1; // no byte within the time asked for
constexpr int kInputEnd = -2; // the source has ended

enum class InputSource {
    terminal, // standard input is a terminal: keys and edited lines from it
    tty_keys, // keys from /dev/tty, words from standard input, unechoed
    none,     // no terminal: keys and words from standard input, a byte a key
};

class ConsoleIo {
public:
    virtual ~ConsoleIo() = default;
    virtual InputSource source() const = 0;
    // Next byte for key reads; a negative timeout waits for ever.
    virtual int read_key_byte(int timeout_ms) = 0;
    // Next byte of the words' source (for source `terminal` and `none` the
    // same stream as the keys, so the console reads keys for those).
    virtual int read_word_byte() = 0;
    virtual void write_out(const char* bytes, std::size_t count) = 0;
    virtual void write_err(const char* bytes, std::size_t count) = 0;
    virtual int screen_rows() = 0;
    virtual int screen_cols() = 0;
    // Restores whatever was taken and ends the process (tests may throw).
    [[noreturn]] virtual void end_process(int status) = 0;
    // The character set the terminal shows.
    virtual Charset charset() const { return Charset::utf8; }
    // Standard error reaches the same screen: its lines then move the
    // cursor as standard output does, and "\n" goes out as CR LF there too.
    virtual bool is_err_on_screen() const { return false; }
};

// Makes `io` the console's outside world and resets the console's state
// (cursor model at (1,1), no bytes pending). console_start installs the
// terminal's own.
void console_install(ConsoleIo* io);

// The cursor stands in column 1 as far as the bytes written so far go; for
// the signal handlers' final line break. Async-signal-safe.
bool is_cursor_at_line_start();

} // namespace platform
