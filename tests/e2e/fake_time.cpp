/*
 * Test-side half of two pipe protocols with a program under test. Each object holds one pipe per
 * direction; add_to must run before the launch, since it passes the program's ends by environment
 * variable. FakeClock then writes times as text lines and matches the replies one line at a time,
 * while MediumGate trades single bytes: it waits for one that announces a parked call and sends
 * one to release it.
 */
#include "tests/e2e/fake_time.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace e2e {
namespace {

void keep(RunOptions& o, const char* name, int fd)
{
    o.env.emplace_back(name, std::to_string(fd));
    // The pipes are opened with O_CLOEXEC, so a descriptor missing from this list would be closed
    // at exec and its number in the environment would name nothing.
    o.kept_fds.push_back(fd);
}

// One byte from `fd` by the deadline; false at its end or when none came.
bool read_byte(int fd, char& byte, milliseconds timeout)
{
    const clock::time_point deadline = clock::now() + timeout;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Recomputed on each pass, so a signal does not restart the full timeout.
        const int ready = poll(&p, 1, static_cast<int>(left_until(deadline).count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t got = read(fd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        return got == 1;
    }
}

} // namespace

Pipe::Pipe()
{
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    read_end = ends[0];
    write_end = ends[1];
}

Pipe::~Pipe()
{
    close_fd(read_end);
    close_fd(write_end);
}

FakeClock::FakeClock(bool holds_searches) : holds_searches_(holds_searches)
{
    // A program that has ended must not take the test with it.
    signal(SIGPIPE, SIG_IGN);
}

void FakeClock::add_to(RunOptions& o) const
{
    o.binary = ZEB_FAKE_CLOCK_BINARY;
    keep(o, "ZEB_TEST_CLOCK_FD", to_program_.read_end);
    keep(o, "ZEB_TEST_CLOCK_REPLY_FD", from_program_.write_end);
    if (holds_searches_)
        o.env.emplace_back("ZEB_TEST_HOLD_SEARCHES", "1");
}

bool FakeClock::set_ms(long ms)
{
    const std::string line = std::to_string(ms) + "\n";
    return to_program_.is_open() && write_all(to_program_.write_end, line.data(), line.size());
}

bool FakeClock::write_script(const std::string& lines)
{
    // Written before the program starts: more than a pipe holds would block.
    const bool is_written = lines.size() <= 4096 && to_program_.is_open() &&
        write_all(to_program_.write_end, lines.data(), lines.size());
    // The program reads the end of the descriptor after the last line: its time then stands, and a
    // held search runs.
    to_program_.close_write_end();
    return is_written;
}

bool FakeClock::wait_reply(const std::string& line, milliseconds timeout)
{
    const clock::time_point deadline = clock::now() + timeout;
    std::string got;
    char byte = 0;
    while (read_byte(from_program_.read_end, byte, left_until(deadline)) && byte != '\n')
        got += byte;
    // A timeout leaves the last character in byte, never a line feed, so a partial line fails.
    // What was read is consumed either way and kept only in replies_.
    replies_ += got + (byte == '\n' ? "\n" : "");
    return byte == '\n' && got == line;
}

bool FakeClock::wait_held(milliseconds timeout) { return wait_reply("held", timeout); }

// Times must not go back: after 1500, a step to 1000 is answered "at 1500" and fails.
bool FakeClock::step_search(long ms, milliseconds timeout)
{
    return set_ms(ms) && wait_reply("at " + std::to_string(ms), timeout);
}

bool FakeClock::stop_search(long ms, milliseconds timeout) { return set_ms(ms) && wait_reply("stopped", timeout); }

bool FakeClock::end_search(milliseconds timeout)
{
    return to_program_.is_open() && write_all(to_program_.write_end, "end\n", 4) &&
        wait_reply("ended", timeout);
}

MediumGate::MediumGate() { signal(SIGPIPE, SIG_IGN); }

void MediumGate::add_to(RunOptions& o) const
{
    keep(o, "SLOW_WRITES_GATE_FD", to_program_.read_end);
    keep(o, "SLOW_WRITES_PARKED_FD", from_program_.write_end);
}

char MediumGate::wait_parked(milliseconds timeout)
{
    char call = 0;
    return read_byte(from_program_.read_end, call, timeout) ? call : 0;
}

bool MediumGate::release() { return to_program_.is_open() && write_all(to_program_.write_end, "+", 1); }

} // namespace e2e
