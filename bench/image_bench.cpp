// image_bench: zeb's Write of a whole diskette image, from its making to the
// image renamed into place, against mformat, one mcopy of the same files and
// a sync of the image. A full 1.44M image of 84 files and a full 2.88M image
// of 229 files, each of 1 to 20,000 bytes, filling the image's clusters
// exactly. Medians of 7 runs, on the disk under the build directory and on
// /dev/shm; then, as root with loop devices, onto a loop device over an
// image on the disk as a diskette drive, formatted afresh before each run,
// against one mcopy onto it and a sync of the device. One table, the ratios
// side by side. Not a test: it asserts nothing.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Each Write of zeb's runs in a child of its own, a run of the program.
#include <sys/wait.h>
#include <unistd.h>

#include "bench/bench_support.h"
#include "media/drives.h"
#include "media/fat_image.h"
#include "os/child_process.h"
#include "os/sha256.h"
#include "transfer/copy_file.h"

namespace {

namespace fs = std::filesystem;
using bench::median;
using bench::QuietHooks;
using bench::run;
using bench::write_bytes;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;
constexpr std::uint64_t kMaxFileBytes = 20000;

struct ImageCase {
    const char* format;
    int files;
};

const ImageCase kCases[] = {{"1.44M", 84}, {"2.88M", 229}};

// `count` sizes of 1 to kMaxFileBytes bytes whose clusters of `cluster_bytes`
// add up to `clusters` exactly.
std::vector<std::uint64_t> filling_sizes(int count, std::uint64_t clusters, std::uint64_t cluster_bytes,
                                         unsigned seed)
{
    const std::uint64_t most = (kMaxFileBytes + cluster_bytes - 1) / cluster_bytes;
    std::mt19937 rng(seed);
    std::vector<std::uint64_t> units(static_cast<std::size_t>(count), clusters / static_cast<std::uint64_t>(count));
    for (std::uint64_t k = 0; k < clusters % static_cast<std::uint64_t>(count); ++k)
        ++units[k];
    std::uniform_int_distribution<int> pick(0, count - 1);
    for (int moves = 0; moves < count * 20; ++moves) {
        std::uint64_t& from = units[static_cast<std::size_t>(pick(rng))];
        std::uint64_t& to = units[static_cast<std::size_t>(pick(rng))];
        if (from > 1 && to < most) {
            --from;
            ++to;
        }
    }
    std::vector<std::uint64_t> sizes;
    for (std::uint64_t u : units) {
        const std::uint64_t high = std::min(u * cluster_bytes, kMaxFileBytes);
        sizes.push_back(std::uniform_int_distribution<std::uint64_t>((u - 1) * cluster_bytes + 1, high)(rng));
    }
    return sizes;
}

const char* losetup_path()
{
    return access("/usr/sbin/losetup", X_OK) == 0 ? "/usr/sbin/losetup" : "/sbin/losetup";
}

// A loop device attached over `backing` (losetup), or "" when none can be.
std::string attach_loop(const std::string& backing)
{
    if (geteuid() != 0 || access("/dev/loop-control", F_OK) != 0)
        return "";
    const char* const argv[] = {losetup_path(), "-f", "--show", backing.c_str(), nullptr};
    const char* const envp[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", nullptr};
    char out[256];
    const os::ChildResult r = os::run_child(argv, envp, out, sizeof out, 30000);
    if (r.status != os::ChildResult::exited || r.exit_code != 0)
        return "";
    std::string device(out, r.output_bytes);
    while (!device.empty() && (device.back() == '\n' || device.back() == '\r'))
        device.pop_back();
    return device;
}

class Case {
public:
    // With `device`, the drive is that device, and its diskette is
    // formatted afresh before each run instead of the image removed.
    Case(const ImageCase& c, const std::string& root, const std::string& device = "")
        : case_(c), src_(root + "/src"), image_(device.empty() ? root + "/disk.img" : device),
          is_device_(!device.empty())
    {
        fs::create_directories(src_);
        media::standard_geometry(c.format, &geometry_);
        sizes_ = filling_sizes(c.files, geometry_.data_clusters, geometry_.cluster_bytes, 1);
        // Short names: 229 files fill the 240 root entries of a 2.88M diskette.
        for (int k = 0; k < c.files; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "FILE%04d.BIN", k % 10000);
            names_.push_back(name);
        }
    }
    bool make_sources() const
    {
        for (std::size_t k = 0; k < names_.size(); ++k) {
            if (!write_bytes(src_ + "/" + names_[k], sizes_[k], static_cast<unsigned>(k) + 1))
                return false;
        }
        return true;
    }
    bool reset() const
    {
        if (is_device_)
            return format() && run({"sync", image_}) && run({"sync", "-f", src_});
        std::error_code ec;
        fs::remove(image_, ec);
        return run({"sync", "-f", src_});
    }
    // As the menu's Write does it on a drive whose image is not there yet:
    // the image made when the drive is chosen, each file copied and hashed
    // for the catalogue into the call, the call ended.
    bool zeb(model::CopyLog& log, transfer::WriteCall& call, transfer::CopyBuffer buffer, os::Sha256& sha) const
    {
        setenv("ZEB_DRIVE_A", image_.c_str(), 1);
        setenv("ZEB_FORMAT_A", case_.format, 1);
        media::drives_init();
        const media::DriveSpace space = media::getdfree(1, 1);
        media::Medium* medium = media::medium_of(1, 1);
        log = model::CopyLog{};
        QuietHooks hooks("image_bench");
        if (space.status != media::DriveSpace::ok || medium == nullptr ||
            media::is_failure(call.begin(*medium, log, hooks)))
            return false;
        bool is_ok = true;
        for (std::size_t k = 0; k < names_.size() && is_ok; ++k) {
            const media::StoredName stored = medium->name_for(names_[k].c_str());
            const std::string source = src_ + "/" + names_[k];
            const std::string dest = image_ + "::" + stored.name;
            const transfer::CopyJob job{source.c_str(), dest.c_str(), stored.name, sizes_[k], static_cast<int>(k),
                                        &sha};
            is_ok = call.copy_member(job, buffer).outcome == transfer::Outcome::copied;
        }
        media::CallEnd end{};
        is_ok = call.end(end) && is_ok && !hooks.has_failed;
        media::release_drives();
        return is_ok;
    }
    std::uint64_t bytes() const
    {
        return std::uint64_t(geometry_.tracks) * geometry_.heads * geometry_.sectors_per_track * 512;
    }
    bool format() const
    {
        return run({"mformat", "-i", image_, "-t", std::to_string(geometry_.tracks), "-h",
                    std::to_string(geometry_.heads), "-s", std::to_string(geometry_.sectors_per_track), "::"});
    }
    // A diskette in a drive is there formatted already: only the copy and
    // the sync are timed.
    bool mtools() const
    {
        if (!is_device_ && (!run({"truncate", "-s", std::to_string(bytes()), image_}) || !format()))
            return false;
        std::vector<std::string> args{"mcopy", "-i", image_};
        for (const std::string& n : names_)
            args.push_back(src_ + "/" + n);
        args.push_back("::/");
        return run(args) && run({"sync", image_});
    }
    // zeb's Write in a process of its own, as one run of the program makes
    // it: its tables start empty.
    bool zeb_run(model::CopyLog& log, transfer::WriteCall& call, transfer::CopyBuffer buffer, os::Sha256& sha) const
    {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(zeb(log, call, buffer, sha) ? 0 : 1);
        int status = 0;
        while (pid > 0 && waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR)
                return false;
        }
        return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    const ImageCase& case_;
    std::string src_;
    std::string image_;
    bool is_device_;
    media::DisketteGeometry geometry_{};
    std::vector<std::uint64_t> sizes_;
    std::vector<std::string> names_;
};

// Medians of kRuns of zeb's Write and of mtools' own, one row of the table.
bool measure(const Case& c, const ImageCase& image_case, const char* place, model::CopyLog& log,
             transfer::WriteCall& call, transfer::CopyBuffer buffer, os::Sha256& sha)
{
    std::vector<double> zeb_ms;
    std::vector<double> mtools_ms;
    for (int r = 0; r < kRuns; ++r) {
        if (!c.reset())
            return false;
        Clock::time_point start = Clock::now();
        if (!c.zeb_run(log, call, buffer, sha)) {
            std::fprintf(stderr, "image_bench: zeb's write of %s failed\n", image_case.format);
            return false;
        }
        zeb_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!c.reset())
            return false;
        start = Clock::now();
        if (!c.mtools()) {
            std::fprintf(stderr, "image_bench: mformat and mcopy of %s failed\n", image_case.format);
            return false;
        }
        mtools_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    char label[64];
    std::snprintf(label, sizeof label, "%s, %d files", image_case.format, image_case.files);
    const double z = median(zeb_ms);
    const double m = median(mtools_ms);
    std::printf("%-6s %-22s %9.1f ms %21.1f ms %6.2fx\n", place, label, z, m, z / m);
    return true;
}

// The loop device's rows: a drive over an image of each format on the disk.
bool measure_devices(const std::string& root, model::CopyLog& log, transfer::WriteCall& call,
                     transfer::CopyBuffer buffer, os::Sha256& sha)
{
    for (const ImageCase& image_case : kCases) {
        const std::string folder = root + "/loop-" + image_case.format;
        const std::string backing = folder + "/drive.img";
        fs::create_directories(folder);
        media::DisketteGeometry g{};
        media::standard_geometry(image_case.format, &g);
        if (!run({"truncate", "-s", std::to_string(std::uint64_t(g.tracks) * g.heads * g.sectors_per_track * 512),
                  backing}))
            return false;
        const std::string device = attach_loop(backing);
        if (device.empty()) {
            std::printf("loop   (no loop device: needs root and /dev/loop-control)\n");
            return true;
        }
        Case c(image_case, folder, device);
        const bool is_measured = c.make_sources() && measure(c, image_case, "loop", log, call, buffer, sha);
        if (!run({losetup_path(), "-d", device}))
            std::fprintf(stderr, "image_bench: %s stays attached: losetup -d failed\n", device.c_str());
        if (!is_measured)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("MTOOLSRC", "/dev/null", 1);
    setenv("ZEB_CATALOG", "-", 1);
    const std::string disk_base = argc > 1 ? argv[1] : ZEB_BENCH_DISK;
    // The sources, the images and the staging folder (TMPDIR) on the disk,
    // then all of them in memory, then the disk behind a loop device.
    const struct {
        const char* label;
        std::string base;
        const char* tmpdir;
    } places[] = {{"disk", disk_base, nullptr}, {"tmpfs", "/dev/shm", "/dev/shm"}, {"loop", disk_base, nullptr}};
    std::vector<char> bytes(transfer::chunk_bytes(1024));
    const transfer::CopyBuffer buffer{bytes.data(), bytes.size()};
    auto log = std::make_unique<model::CopyLog>();
    auto call = std::make_unique<transfer::WriteCall>();
    os::Sha256 sha;
    std::printf("%-6s %-22s %12s %24s %7s\n", "place", "image", "zeb Write", "mformat+mcopy+sync", "ratio");
    for (const auto& place : places) {
        if (place.tmpdir != nullptr)
            setenv("TMPDIR", place.tmpdir, 1);
        else
            setenv("TMPDIR", (disk_base + "/").c_str(), 1);
        std::string root = place.base + "/zeb-image-bench-XXXXXX";
        if (mkdtemp(root.data()) == nullptr) {
            std::fprintf(stderr, "image_bench: cannot make a directory in %s: %s\n", place.base.c_str(),
                         std::strerror(errno));
            return 1;
        }
        bool is_measured = true;
        if (std::strcmp(place.label, "loop") == 0) {
            is_measured = measure_devices(root, *log, *call, buffer, sha);
        } else {
            for (const ImageCase& image_case : kCases) {
                Case c(image_case, root + "/" + image_case.format);
                if (!c.make_sources()) {
                    std::fprintf(stderr, "image_bench: cannot write the sources under %s\n", root.c_str());
                    return 1;
                }
                if (!(is_measured = measure(c, image_case, place.label, *log, *call, buffer, sha)))
                    break;
            }
        }
        std::error_code ec;
        fs::remove_all(root, ec);
        if (!is_measured)
            return 1;
    }
    return 0;
}
