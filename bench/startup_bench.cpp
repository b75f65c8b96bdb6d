// startup_bench: the program's start-up to its first prompt against sh
// printing the same bytes, in turns, side by side: on a pseudo-terminal (the
// time from the start until the whole prompt has arrived, as a user waits
// for it) and with the output into a pipe and no input (the whole process,
// which ends at the prompt). Medians of the runs and the median of the
// ratios pair by pair. Not a test: it asserts nothing.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 200;
constexpr const char* kPrompt = "1 -> Specify files to consider: ";

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// In the child: argv with the environment as it is.
[[noreturn]] void exec(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// On a fresh 25x80 pseudo-terminal: the milliseconds until the output ends
// with the prompt, the bytes in `shown`; the command is killed then.
double on_terminal(const std::vector<std::string>& args, std::string& shown)
{
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const Clock::time_point start = Clock::now();
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0)
        exec(args);
    if (pid < 0)
        return -1;
    shown.clear();
    const std::string prompt = kPrompt;
    double ms = -1;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            break;
        char bytes[4096];
        const ssize_t got = read(master, bytes, sizeof bytes);
        if (got <= 0)
            break;
        shown.append(bytes, static_cast<std::size_t>(got));
        if (shown.size() >= prompt.size() && shown.compare(shown.size() - prompt.size(), prompt.size(), prompt) == 0) {
            ms = ms_since(start);
            break;
        }
    }
    kill(pid, SIGKILL);
    close(master);
    reap(pid);
    return ms;
}

// No input and the output into a pipe: the milliseconds of the whole
// process, its output in `shown`.
double on_pipe(const std::vector<std::string>& args, std::string& shown)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int none = open("/dev/null", O_RDWR);
        if (none < 0 || dup2(none, 0) < 0 || dup2(out[1], 1) < 0 || dup2(none, 2) < 0)
            _exit(126);
        close(out[0]);
        exec(args);
    }
    close(out[1]);
    shown.clear();
    char bytes[4096];
    ssize_t got = 0;
    while ((got = read(out[0], bytes, sizeof bytes)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0)
            shown.append(bytes, static_cast<std::size_t>(got));
    }
    close(out[0]);
    if (pid < 0)
        return -1;
    reap(pid);
    return ms_since(start);
}

// sh writing `bytes` as they are, then, as the program, waiting for a line.
std::vector<std::string> sh_printing(const std::string& bytes)
{
    return {"sh", "-c", "printf '%s' \"$1\"; read line", "sh", bytes};
}

struct Row {
    const char* label;
    double program_ms;
    double sh_ms;
    double ratio; // median of the pairs' ratios
};

// The program once to learn what it shows, then both in turns.
Row measure(const char* label, const std::string& program, double (*run)(const std::vector<std::string>&, std::string&))
{
    std::string shown;
    run({program}, shown);
    const std::size_t end = shown.find(kPrompt);
    const std::string same = end == std::string::npos ? shown : shown.substr(0, end + std::string(kPrompt).size());
    std::vector<double> a, b, ratios;
    std::string ignored;
    for (int i = 0; i < kRuns; ++i) {
        const double program_ms = run({program}, ignored);
        const double sh_ms = run(sh_printing(same), ignored);
        if (program_ms <= 0 || sh_ms <= 0)
            continue;
        a.push_back(program_ms);
        b.push_back(sh_ms);
        ratios.push_back(program_ms / sh_ms);
    }
    if (a.empty())
        return {label, -1, -1, -1};
    return {label, median(a), median(b), median(ratios)};
}

} // namespace

int main(int argc, char** argv)
{
    const std::string program = argc > 1 ? argv[1] : ZEB_BINARY;
    signal(SIGPIPE, SIG_IGN);
    const Row rows[] = {measure("on a terminal, to the prompt", program, on_terminal),
                        measure("into a pipe, no input, whole", program, on_pipe)};
    std::printf("startup_bench: %s against sh printing the same bytes, in turns, %d runs each;\n"
                "medians, and the median of the ratios pair by pair\n\n",
                program.c_str(), kRuns);
    std::printf("%-30s %10s %10s %10s\n", "case", "zeb ms", "sh ms", "zeb/sh");
    for (const Row& r : rows)
        std::printf("%-30s %10.3f %10.3f %10.2f\n", r.label, r.program_ms, r.sh_ms, r.ratio);
    return 0;
}
