// Block devices as diskette drives: a drive's device opened exclusively
// (O_EXCL, so that no file system is mounted on it and no other program
// holds it so while the drive writes), its size and write protection, its
// buffers dropped so that a changed diskette is read afresh; and what a
// refusal names: where a busy device is mounted, which group owns its node.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/unique_fd.h"

namespace os {

// Whether a block device stands at `path` (links followed).
bool is_block_device(const char* path);

enum class DeviceUse {
    // O_RDWR | O_EXCL: the drive's hold while it is in use.
    write_exclusive,
    // O_RDONLY | O_NONBLOCK: a look at its size that waits for no medium.
    look,
    // O_RDONLY: a check reading what the diskette holds.
    read,
};

// The device at `path`, opened for `use`: error 0 and `fd` open, or the
// errno: EBUSY (mounted, or held exclusively by another program), EROFS (a
// driver that opens no write-protected medium for writing), EACCES or
// EPERM, ENOMEDIUM or ENXIO (no diskette), ENOTBLK (no block device
// there, then nothing is opened).
struct BlockDevice {
    int error;
    UniqueFd fd;
};
BlockDevice open_block_device(const char* path, DeviceUse use);

// The open device's size in bytes (BLKGETSIZE64) and whether the kernel
// takes it for read-only (BLKROGET: a write-protected diskette, a loop
// device attached read-only). error: the errno of either ioctl.
struct DeviceFacts {
    int error;
    std::uint64_t bytes;
    bool is_read_only;
};
DeviceFacts device_facts(int fd);

// What the kernel holds of the device written out and its buffers dropped,
// so that what is read next comes from the medium (BLKFLSBUF). Where this
// user may not (it takes CAP_SYS_ADMIN), drop_cached_pages does it. 0, or
// the errno.
int drop_device_buffers(int fd);
// The device synced, then its clean cached pages dropped (fadvise
// DONTNEED): 0, or the errno.
int drop_cached_pages(int fd);

// The bytes the kernel has written to the device open at `fd` since it came
// up (/sys/dev/block/MAJOR:MINOR/stat, its sectors written, 512 bytes
// each): what a slow write has put on the medium so far. 0, or the errno.
int bytes_written_to(int fd, std::uint64_t* bytes);

// Where the device at `path` is mounted, as /proc/self/mountinfo lists its
// major and minor number, into `out`; false when it lists none (or the
// device cannot be looked at).
bool mount_point_of(const char* path, char* out, std::size_t out_size);

// The first mount point of major:minor in the text of a mountinfo file
// (one mount a line: id, parent, MAJOR:MINOR, root, MOUNT POINT, ...), its
// octal escapes (\040) undone; false when there is none or it does not fit.
bool mount_point_in(const char* mountinfo, unsigned major, unsigned minor, char* out, std::size_t out_size);

// The name of the group that owns the node at `path` ("disk", "floppy");
// false when it cannot be looked at or the group has no name.
bool node_group_name(const char* path, char* out, std::size_t out_size);

} // namespace os
