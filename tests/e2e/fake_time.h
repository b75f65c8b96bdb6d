// The test's ends of the program built with a fake clock (zeb_fake_clock)
// and of the gate the preloaded slow_writes puts before the medium: the
// test sets the program's time, holds its proposal searches, and lets its
// writes and syncs go one at a time. The pipes close with these objects.
#pragma once

#include <string>

#include "tests/e2e/child_process.h"

namespace e2e {

// Both ends of a pipe, closed on exec unless a RunOptions keeps one.
class Pipe {
public:
    Pipe();
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool is_open() const { return read_end >= 0 && write_end >= 0; }
    void close_write_end() { close_fd(write_end); }

    int read_end = -1;
    int write_end = -1;
};

// The program's clock. Holding searches, the time moves only while a search
// is held, one step at a time; else the program reads the last time set.
class FakeClock {
public:
    explicit FakeClock(bool holds_searches);
    // The fake-clock program, its clock and its replies.
    void add_to(RunOptions& o) const;

    bool set_ms(long ms);
    // Held searches: until the search has started and waits for the time.
    bool wait_held(milliseconds timeout = kDefaultTimeout);
    // Sets the time and waits until the search has reported its progress.
    bool step_search(long ms, milliseconds timeout = kDefaultTimeout);
    // Sets the time and waits until its progress has stopped the search.
    bool stop_search(long ms, milliseconds timeout = kDefaultTimeout);
    // Lets the held search run to its end.
    bool end_search(milliseconds timeout = kDefaultTimeout);
    // For a run the test cannot talk to: `lines` are what the program reads,
    // then the clock's end, after which no search is held.
    bool write_script(const std::string& lines);

    const std::string& replies() const { return replies_; } // for failure messages

private:
    bool wait_reply(const std::string& line, milliseconds timeout);

    bool holds_searches_;
    Pipe to_program_;
    Pipe from_program_;
    std::string replies_;
};

// The gate before the medium: each write to a regular file, copy_file_range
// and fsync of the program waits at it, named by one byte ('w', 'c', 's'),
// until the test lets it go. Needs ZEB_SLOW_WRITES preloaded.
class MediumGate {
public:
    MediumGate();
    void add_to(RunOptions& o) const;

    // The call the program waits at next, or 0 when none came in time.
    char wait_parked(milliseconds timeout = kDefaultTimeout);
    bool release();
    // Every call from now on goes through.
    void open() { to_program_.close_write_end(); }

private:
    Pipe to_program_;
    Pipe from_program_;
};

} // namespace e2e
