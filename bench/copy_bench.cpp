// copy_bench: the copy routine alone and the whole program's Write, each
// with the catalogue off and on, against cp and against cp followed by a
// sync of the copies, on the disk under the build directory and on
// /dev/shm. The whole run is the program as a user runs it: start-up, the
// dialogue from a pipe, the Write and the catalogue's synced append, the
// output into /dev/null. Medians of 9 runs, the destination emptied and
// synced before each run; one table, the ratios side by side. Not a test:
// it asserts nothing.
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

#include "bench/bench_support.h"
#include "media/directory_medium.h"
#include "media/drive_settings.h"
#include "os/sha256.h"
#include "transfer/copy_file.h"

namespace {

namespace fs = std::filesystem;
using bench::median;
using bench::QuietHooks;
using bench::run;
using bench::write_bytes;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 9;
constexpr std::int64_t kUnitBytes = 8192;
// The whole run's drive: a virtual diskette of that unit, room for 250 MB.
constexpr const char* kFormat = "32000x8192";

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

// One case: the set's sources in `src`, copies into `dst`.
class Case {
public:
    Case(const FileSet& set, const std::string& root)
        : set_(set), src_(root + "/src"), dst_(root + "/dst"), dialogue_(root + "/dialogue"),
          catalogue_(root + "/zeb-catalog.tsv")
    {
        fs::create_directories(src_);
        fs::create_directories(dst_);
        for (int i = 0; i < set.files; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "F%03d.BIN", i);
            names_.push_back(name);
        }
    }
    // The sources, and the dialogue of the whole run: the sources, no more,
    // drive A:, Write; all fit on the first diskette, so the run ends.
    bool make_sources() const
    {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (!write_bytes(src_ + "/" + names_[i], set_.bytes, static_cast<unsigned>(i) + 1)) {
                return false;
            }
        }
        std::ofstream dialogue(dialogue_, std::ios::trunc);
        dialogue << src_ << "/*\nnaw";
        return static_cast<bool>(dialogue);
    }
    // Emptied and synced, so that no run pays for the one before.
    bool reset() const
    {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dst_, ec)) {
            fs::remove(entry.path(), ec);
        }
        fs::remove(catalogue_, ec);
        return !ec && run({"sync", "-f", dst_});
    }

    // The program's whole run, the catalogue on (beside the sources) or off.
    bool whole_run(bool has_catalogue) const
    {
        const std::vector<std::string> env{"ZEB_DRIVE_A=" + dst_, std::string("ZEB_FORMAT_A=") + kFormat,
                                           "ZEB_CATALOG=" + (has_catalogue ? catalogue_ : std::string("-")),
                                           "LC_ALL=C.UTF-8"};
        std::vector<char*> envp = bench::pointers(env);
        return run({ZEB_BINARY}, dialogue_, envp.data());
    }

    // As bwrite copies a proposal: member by member, each into its temporary
    // file, synced and renamed in groups; the directory synced once at the end. `hash`
    // as with the catalogue on, nullptr as with it off.
    bool zeb(model::CopyLog& log, transfer::WriteCall& call, transfer::CopyBuffer buffer,
             os::Sha256* hash) const
    {
        log = model::CopyLog{};
        QuietHooks hooks("copy_bench");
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
        return is_ended && !hooks.has_failed;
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

    const FileSet& set() const { return set_; }

private:
    const FileSet& set_;
    std::string src_;
    std::string dst_;
    std::string dialogue_;
    std::string catalogue_;
    std::vector<std::string> names_;
};

// The ways, each timed in every round in this order.
enum Way { routine_off, routine_on, whole_off, whole_on, hash_alone, cp_only, cp_then_sync, kWays };

// SHA-256 of as many bytes as the set holds, from memory in one thread: no
// copy with the catalogue on can take less.
bool hash_only(const FileSet& set, os::Sha256& sha)
{
    static std::vector<char> block(1 << 20, 'z');
    for (int f = 0; f < set.files; ++f) {
        if (!sha.begin()) {
            return false;
        }
        for (std::size_t done = 0; done < set.bytes;) {
            const std::size_t n = std::min(block.size(), set.bytes - done);
            sha.update(block.data(), n);
            done += n;
        }
        char hex[os::kSha256HexBytes];
        if (!sha.finish_hex(hex)) {
            return false;
        }
    }
    return true;
}

struct Row {
    std::string label;
    double ms[kWays]; // medians
};

bool run_way(int way, Case& c, model::CopyLog& log, transfer::WriteCall& call, transfer::CopyBuffer buffer,
             os::Sha256& sha)
{
    switch (way) {
    case routine_off:
        return c.zeb(log, call, buffer, nullptr);
    case routine_on:
        return c.zeb(log, call, buffer, &sha);
    case whole_off:
        return c.whole_run(false);
    case whole_on:
        return c.whole_run(true);
    case hash_alone:
        return hash_only(c.set(), sha);
    case cp_only:
        return c.cp();
    default:
        return c.cp_sync();
    }
}

void print_table(const std::vector<Row>& rows, std::size_t chunk, const std::string& disk_base)
{
    std::printf("copy_bench: medians of %d runs, destination emptied and synced before each;\n"
                "routine = one call of transfer::copy_member per file and end_write, as bwrite makes them\n"
                "(chunk %zu bytes); whole = the zeb binary's run, dialogue from a pipe, output to\n"
                "/dev/null, drive A: %s; off: catalogue off (in place by the kernel); on: catalogue on\n"
                "(SHA-256, beside the copy for files over 1 MiB); sha = SHA-256 of as many bytes\n"
                "from memory, one thread, the least a copy with the catalogue on can take;\n"
                "c+s = cp, then sync of the copies and their directory; disk = %s\n\n",
                kRuns, chunk, kFormat, disk_base.c_str());
    std::printf("%-26s %7s %7s %7s %7s %7s %7s %7s | %5s %5s %5s %5s %5s\n", "case", "rout off", "rout on",
                "run off", "run on", "sha", "cp", "c+s", "r.off", "r.on", "w.off", "w.on", "sha");
    std::printf("%-26s %7s %7s %7s %7s %7s %7s %7s | %29s\n", "", "ms", "ms", "ms", "ms", "ms", "ms", "ms",
                "each / (c+s)");
    for (const Row& r : rows) {
        const double cs = r.ms[cp_then_sync];
        std::printf("%-26s %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f | %5.2f %5.2f %5.2f %5.2f %5.2f\n",
                    r.label.c_str(), r.ms[routine_off], r.ms[routine_on], r.ms[whole_off], r.ms[whole_on],
                    r.ms[hash_alone], r.ms[cp_only], cs, r.ms[routine_off] / cs, r.ms[routine_on] / cs,
                    r.ms[whole_off] / cs, r.ms[whole_on] / cs, r.ms[hash_alone] / cs);
    }
}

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
            std::vector<double> times[kWays];
            for (int round = 0; round < kRuns && ok; ++round) {
                // The ways in turn, so that a slow moment of the machine
                // falls on all of them alike.
                for (int way = 0; way < kWays && ok; ++way) {
                    ok = c.reset();
                    const Clock::time_point start = Clock::now();
                    ok = ok && run_way(way, c, *log, *call, buffer, sha);
                    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                    times[way].push_back(ms);
                }
            }
            if (!ok) {
                std::fprintf(stderr, "copy_bench: a run failed in %s\n", case_root.c_str());
                break;
            }
            Row row{std::string(set.label) + " to " + place.label, {}};
            for (int way = 0; way < kWays; ++way) {
                row.ms[way] = median(times[way]);
            }
            rows.push_back(row);
        }
        std::error_code ignored;
        fs::remove_all(root, ignored);
        if (!ok) {
            return 1;
        }
    }

    print_table(rows, chunk, disk_base);
    return 0;
}
