// What the console needs of the outside world: bytes in, bytes out, the
// screen's size and the way out. The terminal provides the real one; tests
// install their own to drive the console with literal bytes.
// Below it, in terminal::core, the core the console's units share: its
// state, the output buffer with the cursor model, and key reads.
#pragma once

#include <cstddef>

#include "terminal/cursor_model.h"
#include "terminal/display_text.h"
#include "terminal/key_decoder.h"
#include "terminal/key_watch.h"
#include "terminal/plain_log.h"

namespace terminal {

constexpr int kTimedOut = -1; // no byte within the time asked for
constexpr int kInputEnd = -2; // the source has ended

enum class InputSource {
    terminal, // standard input is a terminal: keys and edited lines from it
    stream,   // standard input is no terminal: keys and words from it, a
              // byte a key, whether or not a terminal exists
};

class ConsoleIo {
public:
    virtual ~ConsoleIo() = default;
    virtual InputSource source() const = 0;
    // Next byte of standard input, for keys and words alike; a negative
    // timeout waits for ever.
    virtual int read_key_byte(int timeout_ms) = 0;
    virtual void write_out(const char* bytes, std::size_t count) = 0;
    virtual void write_err(const char* bytes, std::size_t count) = 0;
    virtual int screen_rows() = 0;
    virtual int screen_cols() = 0;
    // Restores whatever was taken and ends the process (tests may throw).
    [[noreturn]] virtual void end_process(int status) = 0;
    // The character set the terminal shows.
    virtual Charset charset() const { return Charset::utf8; }
    // Standard error reaches the same screen: its lines then move the
    // cursor as standard output does, and "\n" goes out as its line break.
    virtual bool is_err_on_screen() const { return false; }
    // Standard output is a terminal (else it is written as a plain log), so
    // transient indicators may be drawn.
    virtual bool is_out_terminal() const { return true; }
    // The output's terminal turns each LF into CR LF itself (OPOST and
    // ONLCR), so a line break goes out as LF alone.
    virtual bool adds_cr_before_lf() const { return false; }
};

// Makes `io` the console's outside world and resets the console's state
// (cursor model at (1,1), no bytes pending). console_start installs the
// terminal's own.
void console_install(ConsoleIo* io);

// What ends standard output where the bytes written so far leave it, for
// the signal handlers: on a terminal a line break when the cursor is not in
// column 1, in a plain log the row held, with its line end. Async-signal-
// safe; the bytes stay valid until the console writes again.
const char* final_output(std::size_t* length);

// For console.cpp, console_format.cpp and line_editor.cpp only.
namespace core {

constexpr std::size_t kLineMax = 4095; // bytes the line editor holds
constexpr std::size_t kOutBytes = 4096;

// Where a character typed into cgets or the line editor stands.
struct Spot {
    int col;
    int row;
    unsigned long scroll_mark;
    int columns;
};

struct Console {
    ConsoleIo* io;
    CursorModel model{};
    KeyDecoder decoder{};
    KeyWatch watch{}; // its held bytes come before the input's
    Charset charset = Charset::utf8;
    bool is_err_on_screen = false;
    bool is_log = false;             // standard output is no terminal (read at install)
    const char* line_break = "\r\n"; // "\n" where the terminal adds the CR
    PlainLog log{};

    // The line of the word reader (source terminal) and the spots of its
    // characters, by each character's first byte; cgets uses the spots too.
    // From a stream the line holds the last word as it was typed.
    char line[kLineMax + 1] = {};
    std::size_t line_length = 0;
    std::size_t line_at = 0;
    Spot spots[kLineMax + 1] = {};

    // Bytes of the current call, written through at its end.
    char out[kOutBytes] = {};
    std::size_t out_length = 0;
    bool is_out_err = false;
    bool is_tracked = true; // the bytes move the cursor model

    // The transient indicator standing on the screen, its length in
    // columns; 0 columns when none stands.
    Spot transient_at{};
};

extern Console console;

// The size is asked for at every public call, so a resized terminal counts
// at once; each call's bytes are written through at its end, and before any
// key is read.
void sync_size();
void flush_out();

void send(const char* bytes, std::size_t count);
void send(const char* text);
// Escape sequences and control bytes: nothing of them goes to a plain log.
void send_control(const char* text);
void send_cursor_to(int col, int row);
// A line break: on a terminal CR LF or LF as it wants, in a plain log the
// next row; "\n" on an untracked standard error.
void send_new_line();

// A character of `columns` columns at the cursor, wrapping as the model
// says; where it landed.
Spot show_char(const char* bytes, std::size_t count, int columns);
// Text made safe to show; in `is_literal` text (a format's own, %c) "\n"
// is a line break, in a name it is a '?' like any control byte.
void show_text(const char* text, std::size_t size, bool is_literal);
void show_blanks(int count);
// A code page 437 byte as putch and the echo of cgets show it: one column.
Spot show_byte(int byte);
// Blanks a typed character where it stands now and leaves the cursor there.
void erase_spot(const Spot& spot);
// A blank at the cursor that erases what stood there, the cursor moving on
// as after a blank; a plain log leaves it out at the end of a row.
void show_erasing_blank();
// The screen was cleared, the cursor homed: a plain log starts a new row.
void note_cleared();

// The next PC key code; the run ends when the input has ended.
int read_key();
// The next raw byte of the input (source stream); kInputEnd when it has
// ended.
int read_stream_byte();
[[noreturn]] void input_ended();

// Between these two the bytes go to standard error, opened by a line break;
// end_error_line closes with another.
void begin_error_line();
void end_error_line();

// A line break when the cursor is not in column 1, then the io's way out.
[[noreturn]] void end_run(int status);

} // namespace core

} // namespace terminal
