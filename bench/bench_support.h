// What the benches share: child programs run by argument vector, source
// files of reproducible bytes, and copy hooks that stay quiet.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "transfer/copy_file.h"

extern char** environ;

namespace bench {

inline std::vector<char*> pointers(const std::vector<std::string>& strings)
{
    std::vector<char*> p;
    for (const std::string& s : strings) {
        p.push_back(const_cast<char*>(s.c_str()));
    }
    p.push_back(nullptr);
    return p;
}

// Runs argv[0] (looked up in PATH), its input from `input` and its output
// into /dev/null when given, and waits; false unless it exits 0.
inline bool run(const std::vector<std::string>& args, const std::string& input = "", char** env = environ)
{
    std::vector<char*> argv = pointers(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `size` bytes of a xorshift stream drawn from `seed` (a 1 MiB block
// repeated beyond it).
inline bool write_bytes(const std::string& path, std::size_t size, unsigned seed)
{
    std::vector<char> block(1 << 20);
    std::uint32_t x = 2463534242u ^ (seed * 2654435761u);
    for (char& b : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char>(x);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::size_t done = 0; done < size && out;) {
        const std::size_t n = std::min(block.size(), size - done);
        out.write(block.data(), static_cast<std::streamsize>(n));
        done += n;
    }
    return static_cast<bool>(out);
}

// The middle of the times (the upper one of an even count).
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// No question asked; a copy's failure said on standard error.
class QuietHooks : public transfer::CopyHooks {
public:
    explicit QuietHooks(const char* program) : program_(program) {}
    bool retry_input(const char*, int) override { return false; }
    bool retry_output(const char*, int) override { return false; }
    void copying(const char*, const char*) override {}
    void settle_failed(int, const transfer::CopyResult& result) override
    {
        std::fprintf(stderr, "%s: %s\n", program_, transfer::reason_text(result));
        has_failed = true;
    }
    bool has_failed = false;

private:
    const char* program_;
};

} // namespace bench
