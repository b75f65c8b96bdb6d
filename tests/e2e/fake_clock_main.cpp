// zeb as it ships, on a clock the test sets, for the end-to-end tests of
// what the program shows while work takes long; never installed. Without
// ZEB_TEST_CLOCK_FD it runs on the system's clock, as shipped.
//
// ZEB_TEST_CLOCK_FD=N   the test writes lines on descriptor N: a time in
//                       milliseconds ("1500"), or "end". The time starts at 0
//                       and never goes back.
// ZEB_TEST_HOLD_SEARCHES=1
//                       each proposal search waits for the test's lines: at
//                       each time it reports its progress, as a long search
//                       does; at "end" (or the end of the descriptor) it runs.
//                       The time then moves only while a search is held.
//                       Without it, the clock answers the last time written.
// ZEB_TEST_CLOCK_REPLY_FD=M
//                       a held search answers on M: "held" once it waits,
//                       "at MS" after the progress of each time, "ended";
//                       "stopped" instead of "at MS" when its progress
//                       stopped it (a key), and then it runs.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/main_driver.h"
#include "driver/search_indicator.h"
#include "os/clock.h"
#include "terminal/console.h"

namespace {

constexpr std::size_t kLineBytes = 32;

struct FakeClock {
    int from_test = -1;
    int to_test = -1; // -1: no replies
    bool is_closed = false; // the test's end has gone: the time stands
    bool holds_searches = false;
    std::int64_t now_ms = 0;
    char pending[kLineBytes];
    std::size_t pending_bytes = 0;
};

FakeClock fake;

// Moves the first line of `pending` into `line`, without its line feed.
bool take_pending_line(char (&line)[kLineBytes])
{
    const void* end = std::memchr(fake.pending, '\n', fake.pending_bytes);
    if (end == nullptr) {
        if (fake.pending_bytes == sizeof fake.pending)
            fake.pending_bytes = 0; // no line is this long: not the test's
        return false;
    }
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - fake.pending);
    std::memcpy(line, fake.pending, length);
    line[length] = '\0';
    fake.pending_bytes -= length + 1;
    std::memmove(fake.pending, fake.pending + length + 1, fake.pending_bytes);
    return true;
}

// With `wait`, until the descriptor has bytes or signals its end.
void wait_readable()
{
    pollfd p{fake.from_test, POLLIN, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

// False when nothing came: none there yet (without `wait`), or the end.
bool read_more(bool wait)
{
    for (;;) {
        if (wait)
            wait_readable();
        const ssize_t got = read(fake.from_test, fake.pending + fake.pending_bytes,
            sizeof fake.pending - fake.pending_bytes);
        if (got > 0) {
            fake.pending_bytes += static_cast<std::size_t>(got);
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN && wait)
            continue;
        if (got == 0 || errno != EAGAIN)
            fake.is_closed = true;
        return false;
    }
}

bool next_line(char (&line)[kLineBytes], bool wait)
{
    for (;;) {
        if (take_pending_line(line))
            return true;
        if (fake.is_closed || !read_more(wait))
            return false;
    }
}

void take_time(const char* line)
{
    char* end = nullptr;
    const long long ms = std::strtoll(line, &end, 10);
    if (end != line && *end == '\0' && ms >= fake.now_ms)
        fake.now_ms = ms;
}

void reply(const char* text)
{
    if (fake.to_test < 0)
        return;
    char line[kLineBytes + 8];
    const int length = std::snprintf(line, sizeof line, "%s\n", text);
    for (int done = 0; done < length;) {
        const ssize_t put = write(fake.to_test, line + done, static_cast<std::size_t>(length - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            fake.to_test = -1;
            return;
        }
        done += static_cast<int>(put);
    }
}

std::int64_t fake_monotonic_ms()
{
    char line[kLineBytes];
    while (!fake.holds_searches && next_line(line, false))
        take_time(line);
    return fake.now_ms;
}

// The search "runs" for as long as the test keeps sending times.
void hold_search(const search::SearchState& st)
{
    reply("held");
    char line[kLineBytes];
    while (next_line(line, true) && std::strcmp(line, "end") != 0) {
        take_time(line);
        if (st.on_progress(st.progress_context)) {
            reply("stopped");
            return;
        }
        char at[kLineBytes];
        std::snprintf(at, sizeof at, "at %lld", static_cast<long long>(fake.now_ms));
        reply(at);
    }
    if (!fake.is_closed)
        reply("ended");
}

// A descriptor named by `name`, or -1; the program's children never get it.
int descriptor_from(const char* name)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return -1;
    const int fd = std::atoi(text);
    return fd > 2 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0 ? fd : -1;
}

void start_fake_clock()
{
    fake.from_test = descriptor_from("ZEB_TEST_CLOCK_FD");
    if (fake.from_test < 0)
        return;
    const int flags = fcntl(fake.from_test, F_GETFL);
    if (flags < 0 || fcntl(fake.from_test, F_SETFL, flags | O_NONBLOCK) != 0)
        return;
    fake.to_test = descriptor_from("ZEB_TEST_CLOCK_REPLY_FD");
    const char* holds = std::getenv("ZEB_TEST_HOLD_SEARCHES");
    fake.holds_searches = holds != nullptr && std::strcmp(holds, "1") == 0;
    os::set_clock_for_tests(fake_monotonic_ms);
    if (fake.holds_searches)
        driver::set_search_start_hook(hold_search);
}

} // namespace

int main(int argc, char** argv)
{
    start_fake_clock();
    return driver::program_main(argc, argv);
}
