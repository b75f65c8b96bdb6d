// copy_bench: the copy routine against cp and against cp followed by a sync
// of the copies, on the disk under the build directory and on /dev/shm.
// Medians of 5 runs, the destination emptied and synced before each run;
// one table, the ratios side by side. Not a test: it asserts nothing.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

// The child programs (cp, sync) are run with argument vectors.
#include <spawn.h>
#include <sys/wait.h>

#include "os/sha256.h"
#include "media/directory_medium.h"
#include "media/drive_settings.h"
#include "transfer/copy_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr std::int64_t kUnitBytes = 4096; // a file system drive's unit here

struct FileSet {
    const char* label;
    int files;
    std::size_t bytes; // each
};

const FileSet kSets[] = {
    {"200 files of 7 KB", 200, 7 * 1024},
    {"one 200 MB file", 1, 200u * 1024 * 1024},
    {"one 1.4 MB file", 1, 1400 * 1000},
};

struct Place {
    const char* label;
    std::string base;
};

// Runs argv[0] (looked up in PATH) and waits; false unless it exits 0.
bool run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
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

bool write_bytes(const std::string& path, std::size_t size, unsigned seed)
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

class QuietHooks : public transfer::CopyHooks {
public:
    bool retry_input(const char*, int) override { return false; }
    bool retry_output(const char*, int) override { return false; }
    void copying(const char*, const char*) override {}
    void settle_failed(int, const transfer::CopyResult& result) override
    {
        std::fprintf(stderr, "copy_bench: %s\n", transfer::reason_text(result));
        has_failed = true;
    }
    bool has_failed = false;
};

// One case: the set's sources in `src`, copies into `dst`.
class Case {
public:
    Case(const FileSet& set, const std::string& root) : set_(set), src_(root + "/src"), dst_(root + "/dst")
    {
        fs::create_directories(src_);
        fs::create_directories(dst_);
        for (int i = 0; i < set.files; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "F%03d.BIN", i);
            names_.push_back(name);
        }
    }
    bool make_sources() const
    {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (!write_bytes(src_ + "/" + names_[i], set_.bytes, static_cast<unsigned>(i) + 1)) {
                return false;
            }
        }
        return true;
    }
    // Emptied and synced, so that no run pays for the one before.
    bool reset() const
    {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dst_, ec)) {
            fs::remove(entry.path(), ec);
        }
        return !ec && run({"sync", "-f", dst_});
    }

    // As bwrite copies a proposal: member by member, each into its temporary
    // file, synced and renamed in groups; the directory synced once at the end. `hash`
    // as with the catalogue on, nullptr as with it off.
    bool zeb(model::CopyLog& log, transfer::WriteCall& call, transfer::CopyBuffer buffer,
             os::Sha256* hash) const
    {
        log = model::CopyLog{};
        QuietHooks hooks;
        media::Medium& medium = media::directory_medium(1, *media::drive_setting(1), dst_.c_str());
        if (media::is_failure(call.begin(medium, log, hooks))) {
            return false;
        }
        media::CallEnd end{};
        for (std::size_t k = 0; k < names_.size(); ++k) {
            const std::string source = src_ + "/" + names_[k];
            const std::string dest = dst_ + "/" + names_[k];
            const transfer::CopyJob job{source.c_str(), dest.c_str(), names_[k].c_str(), set_.bytes,
                                        static_cast<int>(k), hash};
            const transfer::CopyResult r = call.copy_member(job, buffer);
            if (r.outcome != transfer::Outcome::copied) {
                std::fprintf(stderr, "copy_bench: %s: %s\n", dest.c_str(), transfer::reason_text(r));
                call.end(end);
                return false;
            }
        }
        const bool is_ended = call.end(end);
        if (!is_ended) {
            std::fprintf(stderr, "copy_bench: %s: %s\n", end.where, media::failure_text(end.why));
        }
        const int error = is_ended ? 0 : 1;
        return error == 0 && !hooks.has_failed;
    }
    bool cp() const
    {
        std::vector<std::string> args{"cp"};
        for (const std::string& n : names_) {
            args.push_back(src_ + "/" + n);
        }
        args.push_back(dst_);
        return run(args);
    }
    // The copies and then their directory, as the copy routine syncs them.
    bool cp_sync() const
    {
        if (!cp()) {
            return false;
        }
        std::vector<std::string> args{"sync"};
        for (const std::string& n : names_) {
            args.push_back(dst_ + "/" + n);
        }
        args.push_back(dst_);
        return run(args);
    }

private:
    const FileSet& set_;
    std::string src_;
    std::string dst_;
    std::vector<std::string> names_;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Row {
    std::string label;
    double zeb, zeb_hashed, cp, cp_sync; // ms
};

} // namespace

int main(int argc, char** argv)
{
    const std::string disk_base = argc > 1 ? argv[1] : ZEB_BENCH_DISK;
    const Place places[] = {{"disk", disk_base}, {"tmpfs", "/dev/shm"}};

    const std::size_t chunk = transfer::chunk_bytes(kUnitBytes);
    std::vector<char> bytes(chunk);
    const transfer::CopyBuffer buffer{bytes.data(), bytes.size()};
    auto log = std::make_unique<model::CopyLog>();
    auto call = std::make_unique<transfer::WriteCall>(); // large: the waiting copies
    os::Sha256 sha;

    std::vector<Row> rows;
    for (const Place& place : places) {
        std::string root = place.base + "/zeb-copy-bench-XXXXXX";
        if (mkdtemp(root.data()) == nullptr) {
            std::fprintf(stderr, "copy_bench: cannot make a directory in %s: %s\n", place.base.c_str(),
                         std::strerror(errno));
            return 1;
        }
        bool ok = true;
        for (const FileSet& set : kSets) {
            const std::string case_root = root + "/" + std::to_string(&set - kSets);
            Case c(set, case_root);
            if (!c.make_sources()) {
                std::fprintf(stderr, "copy_bench: cannot write the sources in %s\n", case_root.c_str());
                ok = false;
                break;
            }
            std::vector<double> times[4]; // zeb, zeb hashed, cp, cp + sync
            for (int run = 0; run < kRuns && ok; ++run) {
                // The ways in turn, so that a slow moment of the machine
                // falls on all of them alike.
                for (int way = 0; way < 4 && ok; ++way) {
                    ok = c.reset();
                    const Clock::time_point start = Clock::now();
                    switch (way) {
                    case 0:
                        ok = ok && c.zeb(*log, *call, buffer, nullptr);
                        break;
                    case 1:
                        ok = ok && c.zeb(*log, *call, buffer, &sha);
                        break;
                    case 2:
                        ok = ok && c.cp();
                        break;
                    default:
                        ok = ok && c.cp_sync();
                    }
                    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                    times[way].push_back(ms);
                }
            }
            if (!ok) {
                std::fprintf(stderr, "copy_bench: a run failed in %s\n", case_root.c_str());
                break;
            }
            rows.push_back({std::string(set.label) + " to " + place.label, median(times[0]), median(times[1]),
                            median(times[2]), median(times[3])});
        }
        std::error_code ignored;
        fs::remove_all(root, ignored);
        if (!ok) {
            return 1;
        }
    }

    std::printf("copy_bench: medians of %d runs, destination emptied and synced before each;\n"
                "zeb = one call of transfer::copy_member per file and end_write, as bwrite makes them\n"
                "(chunk %zu bytes): catalogue off (in place by the kernel) and on (SHA-256 through\n"
                "the buffer); disk = %s\n\n",
                kRuns, chunk, disk_base.c_str());
    std::printf("%-28s %8s %8s %8s %8s %10s %10s\n", "case", "off ms", "on ms", "cp ms", "cp+sync", "off/(c+s)",
                "on/(c+s)");
    for (const Row& r : rows) {
        std::printf("%-28s %8.1f %8.1f %8.1f %8.1f %10.2f %10.2f\n", r.label.c_str(), r.zeb, r.zeb_hashed, r.cp,
                    r.cp_sync, r.zeb / r.cp_sync, r.zeb_hashed / r.cp_sync);
    }
    return 0;
}
