// Runs the real zeb binary for end-to-end tests: on a 25x80 pseudo-terminal
// whose screen is kept by libvterm, or with no terminal at all.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using std::chrono::milliseconds;

// Generous, so a slow machine or a sanitizer build never trips it; a wait
// ends as soon as its condition holds.
constexpr milliseconds kDefaultTimeout{5000};

// The environment is clean: PATH, TERM=xterm, LANG and LC_ALL as `locale`
// says (empty leaves both unset), and `env`. Nothing else.
struct RunOptions {
    std::string dir; // working directory
    std::vector<std::pair<std::string, std::string>> env; // extra variables
    std::string locale = "C.UTF-8";
    // When set, no file can grow past this many bytes, as on a full
    // diskette (the program must not die of SIGXFSZ, but see EFBIG).
    long file_size_limit = -1;
    std::vector<std::string> args; // after the program's name
    std::string binary;            // the program to run; empty: zeb
    // When true, core files are as large as the hard limit allows, so that
    // a core the program leaves shows (else none can be written).
    bool allows_core = false;
};

// How the program ended: `code` after a normal exit (else -1), `signal` when
// a signal ended it (else 0).
struct ExitStatus {
    int code = -1;
    int signal = 0;
    bool core_dumped = false; // the kernel dumped a core as the signal ended it
    bool exited_with(int c) const { return signal == 0 && code == c; }
};

struct Position {
    int row = 0;
    int col = 0;
};

struct PtyOptions : RunOptions {
    // When set, standard input is a file holding this text, the terminal
    // stays the controlling terminal (keys come from /dev/tty).
    std::optional<std::string> stdin_text;
    // When true, standard error goes to a pipe read by stderr_text() instead
    // of the screen.
    bool separate_stderr = false;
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
    int rows() const { return rows_; }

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
    bool send_signal(int signal_number);

    // Until the program has ended: drains the terminal, then reaps it.
    bool wait_exit(milliseconds timeout = kDefaultTimeout);
    bool has_exited() const { return reaped_; }
    ExitStatus exit_status() const { return status_; }

    // The screen, 1-based. A row is its 80 cells as UTF-8, a cell never
    // written counts as a blank; the second column of a wide character adds
    // nothing.
    std::string row(int row) const;
    std::string row_trimmed(int row) const; // without trailing blanks
    // U' ' for an unwritten cell, 0xFFFFFFFF for the right half of a wide one.
    char32_t cell(int row, int col) const;
    int cursor_row() const; // 1-based
    int cursor_col() const; // 1-based
    Position cursor0() const; // 0-based, as libvterm counts
    // Lines scrolled off the top, then the screen's rows, each without
    // trailing blanks; blank rows at the end are left off. After the clear at
    // start-up, line k (0-based) is what row k+1 showed before any scrolling.
    std::vector<std::string> lines() const;
    std::string screen_dump() const; // for failure messages

    const std::string& output() const { return output_; } // every byte written to the terminal
    const std::string& stderr_text() const { return stderr_; }
    int bells() const { return bells_; }

    // The terminal's modes now, and as they were before the program started.
    termios modes() const;
    const termios& modes_before() const { return modes_before_; }

private:
    using clock = std::chrono::steady_clock;
    bool pump(milliseconds wait);
    void take_output(const char* bytes, size_t count);
    bool settle(clock::time_point deadline, bool need_read);
    long read_count() const;
    bool is_blocked_reading() const;
    void drain_and_reap(clock::time_point deadline);

    pid_t pid_ = -1;
    pid_t watched_ = -1;
    int rows_ = 25;
    int master_ = -1;
    int stderr_fd_ = -1;
    bool master_closed_ = false;
    bool reaped_ = false;
    ExitStatus status_;
    termios modes_before_{};
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::vector<std::string> scrolled_;
    std::string output_;
    std::string stderr_;
    int bells_ = 0;
    long reads_at_send_ = 0;
};

// The program run with no terminal at all (a new session without a
// controlling terminal): `input` on standard input through a pipe, standard
// output and standard error captured.
struct PipedResult {
    bool finished = false; // false: still running at the deadline, then killed
    ExitStatus status;
    std::string out;
    std::string err;
};
PipedResult run_piped(
    const RunOptions& options, const std::string& input, milliseconds timeout = kDefaultTimeout);

// Equal flags, control characters and speeds.
bool same_modes(const termios& a, const termios& b);
std::string describe_modes(const termios& t);

} // namespace e2e
