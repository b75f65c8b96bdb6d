// Runs the real zeb binary for end-to-end tests on a 25x80 pseudo-terminal
// whose screen is kept by libvterm.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/screen_reader.h"

namespace e2e {

struct PtyOptions : RunOptions {
    // When set, standard input is a pipe holding this text (at most 64 KiB)
    // while the terminal stays the controlling terminal, as for
    // `printf ... | zeb` typed in a shell. The pipe then ends, unless
    // `keeps_stdin_open`: then it stays open, empty, until the session ends.
    std::optional<std::string> stdin_text;
    bool keeps_stdin_open = false;
    // When true, standard error goes to a pipe read by stderr_text() instead
    // of the screen.
    bool separate_stderr = false;
    // When set, standard output goes to this file, made afresh, as for
    // `zeb > log` typed in a shell; the screen shows none of it.
    std::string stdout_path;
    // When true, the terminal's output processing adds no CR to a LF
    // (`stty -onlcr`).
    bool clears_onlcr = false;
    // When set, this command runs on the terminal instead of the program
    // (a job-control shell that is to start it); see follow().
    std::vector<std::string> command;
};

// The program on a pseudo-terminal. Every wait takes a deadline and returns
// false when it passes or when the program ended first; nothing throws. The
// screen shows what the waits have read so far. Send a key only once the
// program is idle (after wait_idle or a send_key), so that its reads before
// the key are not taken for the read of the key.
class PtySession {
public:
    explicit PtySession(const PtyOptions& options);
    ~PtySession(); // kills a program still running and reaps it
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // From now on the waits for a read watch `program` (started by the
    // command on the terminal) instead of the process started.
    void follow(pid_t program) { watched_ = program; }
    // The terminal gets `rows` rows (the program sees SIGWINCH), and so
    // does the screen read.
    bool resize(int rows);
    int rows() const { return screen_.rows(); }

    // Until `text` stands anywhere on the screen (or in a line scrolled off).
    bool wait_for_text(const std::string& text, milliseconds timeout = kDefaultTimeout);
    // Until the program is blocked reading a key and has written nothing for
    // a few milliseconds; false when it has ended.
    bool wait_idle(milliseconds timeout = kDefaultTimeout);
    // Writes one key (an escape sequence in one write), then waits until the
    // program has read it and is blocked reading again, or has ended. A lone
    // Escape also waits out the program's 50 ms for a following byte.
    bool send_key(const std::string& key, milliseconds timeout = kDefaultTimeout);
    // Each byte of `keys` as one key; false at the first key that failed.
    bool type(const std::string& keys, milliseconds timeout = kDefaultTimeout);
    // Writes bytes as they are, without waiting.
    bool write_raw(const std::string& bytes);
    // Until the terminal holds at least `bytes` bytes for the program to
    // read: what write_raw sent has passed the pty and is waiting there.
    bool wait_input_waiting(int bytes, milliseconds timeout = kDefaultTimeout);
    // Bytes into the pipe of a keeps_stdin_open session's standard input.
    bool write_stdin(const std::string& bytes);
    bool send_signal(int signal_number);

    // Until the program has ended: drains the terminal, then reaps it.
    bool wait_exit(milliseconds timeout = kDefaultTimeout);
    bool has_exited() const { return reaped_; }
    ExitStatus exit_status() const { return status_; }

    // The screen, 1-based. A row is its 80 cells as UTF-8, a cell never
    // written counts as a blank; the second column of a wide character adds
    // nothing.
    std::string row(int row) const { return screen_.row(row); }
    std::string row_trimmed(int row) const { return screen_.row_trimmed(row); } // without trailing blanks
    // U' ' for an unwritten cell, 0xFFFFFFFF for the right half of a wide one.
    char32_t cell(int row, int col) const { return screen_.cell(row, col); }
    int cursor_row() const; // 1-based
    int cursor_col() const; // 1-based
    Position cursor0() const { return screen_.cursor0(); } // 0-based, as libvterm counts
    // Lines scrolled off the top, then the screen's rows, each without
    // trailing blanks; blank rows at the end are left off. After the clear at
    // start-up, line k (0-based) is what row k+1 showed before any scrolling.
    std::vector<std::string> lines() const { return screen_.lines(); }
    std::string screen_dump() const; // for failure messages

    const std::string& output() const { return output_; } // every byte written to the terminal
    const std::string& stderr_text() const { return stderr_; }

    // The terminal's modes now, and as they were before the program started.
    termios modes() const;
    const termios& modes_before() const { return modes_before_; }

private:
    bool pump(milliseconds wait);
    void take_output(const char* bytes, size_t count);
    bool settle(clock::time_point deadline, bool need_read);
    long read_count() const;
    bool is_blocked_reading() const;
    void drain_and_reap(clock::time_point deadline);

    pid_t pid_ = -1;
    pid_t watched_ = -1;
    int master_ = -1;
    int stderr_fd_ = -1;
    int stdin_writer_ = -1; // the pipe's end kept open
    bool master_closed_ = false;
    bool reaped_ = false;
    ExitStatus status_;
    termios modes_before_{};
    ScreenReader screen_;
    std::string output_;
    std::string stderr_;
    long reads_at_send_ = 0;
};

// Equal flags, control characters and speeds.
bool same_modes(const termios& a, const termios& b);
std::string describe_modes(const termios& t);

} // namespace e2e
