// Preloaded into the program by the progress tests, never part of it: each
// write(2) to a regular file and each copy_file_range(2) first sleeps
// SLOW_WRITES_MS milliseconds, each fsync(2) SLOW_FSYNC_MS, so a copy takes
// as long as on a diskette; each read(2) of a regular file SLOW_READS_MS,
// so a check does.
//
// With SLOW_WRITES_GATE_FD and SLOW_WRITES_PARKED_FD the test is the medium
// instead: before each of these calls one byte naming it ('w', 'c', 's') goes
// to the parked descriptor, and the call waits for one byte on the gate's.
// Once the gate has ended, every call goes through.
#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using Write = ssize_t (*)(int, const void*, size_t);

template <typename F>
F next_symbol(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void pause_a_while(const char* setting = "SLOW_WRITES_MS")
{
    const char* ms = std::getenv(setting);
    const long wait_ms = ms != nullptr ? std::atol(ms) : 0;
    if (wait_ms <= 0)
        return;
    struct timespec pause = {wait_ms / 1000, (wait_ms % 1000) * 1000000};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

int descriptor_from(const char* name)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atoi(text) : -1;
}

struct Gate {
    int gate_fd = descriptor_from("SLOW_WRITES_GATE_FD");
    int parked_fd = descriptor_from("SLOW_WRITES_PARKED_FD");
    bool is_open = gate_fd < 0 || parked_fd < 0;
};

// Tells the test which call waits, then waits for its word to go on.
void wait_at_gate(char call)
{
    static Gate gate;
    static const Write real_write = next_symbol<Write>("write");
    if (gate.is_open)
        return;
    ssize_t done;
    while ((done = real_write(gate.parked_fd, &call, 1)) < 0 && errno == EINTR) {
    }
    char word = 0;
    while (done == 1 && (done = read(gate.gate_fd, &word, 1)) < 0 && errno == EINTR) {
    }
    gate.is_open = done != 1;
}

void take_medium_time(char call, const char* setting = "SLOW_WRITES_MS")
{
    wait_at_gate(call);
    pause_a_while(setting);
}

bool is_regular(int fd)
{
    struct stat st;
    return fd > 2 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t count)
{
    static const Write real = next_symbol<Write>("write");
    if (is_regular(fd))
        take_medium_time('w');
    return real(fd, buf, count);
}

extern "C" ssize_t copy_file_range(int in, off_t* in_off, int out, off_t* out_off, size_t count, unsigned flags)
{
    using Copy = ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned);
    static const Copy real = next_symbol<Copy>("copy_file_range");
    take_medium_time('c');
    return real(in, in_off, out, out_off, count, flags);
}

extern "C" int fsync(int fd)
{
    using Sync = int (*)(int);
    static const Sync real = next_symbol<Sync>("fsync");
    take_medium_time('s', "SLOW_FSYNC_MS");
    return real(fd);
}

extern "C" ssize_t read(int fd, void* buf, size_t count)
{
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read real = next_symbol<Read>("read");
    if (is_regular(fd))
        pause_a_while("SLOW_READS_MS");
    return real(fd, buf, count);
}
