// Loop devices over diskette images, as the tests' diskette drives: a
// device attached with losetup (read-only as a write-protected diskette),
// held open by the test as another program would hold it, set to detach
// itself should the test die, and detached when it goes. The image under a
// device can be overwritten in place, as a diskette changed without the
// kernel noticing. Only devices attached here are ever touched.
#pragma once

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/mtools_run.h"

namespace testing_support {

// The losetup of util-linux, where Debian puts it.
inline const char* losetup_path()
{
    return access("/usr/sbin/losetup", X_OK) == 0 ? "/usr/sbin/losetup" : "/sbin/losetup";
}

// Why loop devices cannot be had here, or null when they can.
inline const char* loop_devices_missing()
{
    if (geteuid() != 0)
        return "loop devices need root: the tests of diskette drives are skipped";
    if (access("/dev/loop-control", F_OK) != 0)
        return "no /dev/loop-control: the tests of diskette drives are skipped";
    if (access(losetup_path(), X_OK) != 0)
        return "no losetup (util-linux): the tests of diskette drives are skipped";
    return nullptr;
}

class LoopDevice {
public:
    // Attaches a free loop device to the image at `backing` (read-only when
    // `is_read_only`); path() is "" when that failed, and error() says why.
    LoopDevice(const std::string& backing, bool is_read_only) : backing_(backing)
    {
        std::vector<std::string> args{losetup_path(), "-f", "--show"};
        if (is_read_only)
            args.push_back("-r");
        args.push_back(backing);
        const ToolRun attached = run_tool(args);
        std::string out = attached.output;
        if (!attached.is_ok) {
            error_ = "losetup " + backing + ": " + out;
            return;
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        path_ = out;
        holder_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        loop_info64 info{};
        // Should the test die, the device goes with its last opener.
        if (holder_ < 0 || ioctl(holder_, LOOP_GET_STATUS64, &info) != 0)
            return;
        info.lo_flags |= LO_FLAGS_AUTOCLEAR;
        ioctl(holder_, LOOP_SET_STATUS64, &info);
    }
    ~LoopDevice()
    {
        if (!path_.empty()) {
            run_tool({losetup_path(), "-d", path_});
        }
        if (holder_ >= 0)
            close(holder_);
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

    // Reads the device's first `bytes` through the test's own descriptor,
    // so that the kernel holds them in its buffers.
    bool read_through(std::size_t bytes) const
    {
        std::string block(bytes, '\0');
        return holder_ >= 0 && pread(holder_, block.data(), bytes, 0) == static_cast<ssize_t>(bytes);
    }

    // What programs wrote through the device so far, settled in the image
    // under it (fsync of the device's buffers).
    bool settle() const { return holder_ >= 0 && fsync(holder_) == 0; }

    // The image under the device overwritten in place with `bytes`: the
    // same file, so the device goes on serving it and its buffers go stale.
    bool swap_in(const std::string& bytes) const
    {
        const int fd = open(backing_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool is_written = pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
        return close(fd) == 0 && is_written;
    }

private:
    std::string backing_;
    std::string path_;
    std::string error_;
    int holder_ = -1;
};

} // namespace testing_support
