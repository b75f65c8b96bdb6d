// The file operations, as values: each returns the errno of the call that
// failed, or 0. EINTR is retried and partial transfers looped here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/io_faults.h"
#include "os/limits.h"
#include "os/unique_fd.h"

namespace os {

// What tells one state of a file from another: a changed size or
// modification time means the file was written; a changed change time,
// that it was written or its inode changed (a write within the clock's
// tick may leave the modification time as it was).
struct FileStamp {
    FileId id;
    std::uint64_t size;
    std::int64_t mtime_ns;
    std::int64_t ctime_ns;
};

enum class FileKind { regular, directory, symlink, block_device, other };

struct PathInfo {
    int error; // ENOENT when nothing stands at the name
    FileKind kind;
    FileStamp stamp;
    unsigned permissions; // the mode's permission bits
    std::uint64_t links;  // hard links
    unsigned owner;       // user id
    unsigned group;       // group id
};

PathInfo stat_path(const char* path);  // follows symbolic links
PathInfo lstat_path(const char* path); // the name itself: a link shows as symlink
PathInfo stat_file(int fd);

// Opened for reading without blocking on a FIFO; `info` from fstat of the
// descriptor. A name that is no regular file when looked at is not opened
// (error 0, fd -1, info of the name); the caller decides.
struct SourceFile {
    int error;
    UniqueFd fd; // closed unless opened
    PathInfo info;
};
SourceFile open_source(const char* path);
// The opening step of open_source, for `name` relative to the directory
// `dir_fd`, without the look before it: the caller has looked.
SourceFile open_source_at(int dir_fd, const char* name);
// The regular file `name` (no '/') in the directory `dir`, as open_source
// opens it; opened relative to the directory, so the two together may be
// longer than a path. A device at the name is never opened.
SourceFile open_in_directory(const char* dir, const char* name);
// As open_source and open_in_directory, for outside input that must never
// make a read wait: the descriptor stays non-blocking, so a file that would
// block (/proc/kmsg) fails its read with EAGAIN instead; and only a regular
// file comes back open.
SourceFile open_unblocking(const char* path);
SourceFile open_unblocking_in(const char* dir, const char* name);

struct ReadResult {
    int error;
    std::size_t count; // less than asked only at the end of the file
};
ReadResult read_full(int fd, void* buf, std::size_t count);
int write_full(int fd, const void* buf, std::size_t count);
int sync_file(int fd);
int close_file(int fd); // the descriptor is gone afterwards, whatever the result
int unlink_file(const char* path);
// unlink of `name` relative to the directory `dir_fd`, with the fault seam.
int unlink_in(int dir_fd, const char* name);

// The kernel's in-place copy (copy_file_range) of up to `count` bytes from
// the file offset of `from` to that of `to`, both advanced by what went;
// short results are looped. Fewer than `count` bytes without an error: the
// source gave no more this way (its end, or a file system that copies
// nothing, as /proc does), and read_full tells which. `refused`: the kernel
// will not copy between these two files (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP,
// EBADF), so the rest goes through read_full and write_full from the
// offsets reached; `error` holds the errno either way.
struct RangeCopy {
    int error;
    bool refused;
    std::size_t count;
};
RangeCopy copy_range(int from, int to, std::size_t count);

// Tells the kernel that `fd` is read once from start to end, for a larger
// read-ahead. Advisory: 0, or the errno (ESPIPE for a pipe).
int advise_sequential(int fd);

// Writes the bytes [offset, offset + count) of `fd` to the medium and waits
// for them (sync_file_range), or, where that cannot be done, fdatasync: so
// that the bytes counted as written are the bytes on the medium. Neither
// file size nor the disk's own cache is meant: the copy's sync_file stays.
// A count of 0 flushes nothing.
int flush_range(int fd, std::uint64_t offset, std::uint64_t count);

// Starts writing the bytes [offset, offset + count) of `fd` to the medium
// and returns without waiting (sync_file_range, SYNC_FILE_RANGE_WRITE), so
// that a later sync finds less to do. Advisory: 0, or the errno.
int start_writeback(int fd, std::uint64_t offset, std::uint64_t count);

// `count` bytes at `offset` of `fd`, or fewer at the end of the file.
ReadResult read_at(int fd, void* buf, std::size_t count, std::uint64_t offset);

// The file's size set to `bytes` (ftruncate): 0, or the errno.
int set_file_size(int fd, std::uint64_t bytes);
// The file's permission bits set to `permissions` (fchmod): 0, or the errno.
int set_permissions(int fd, unsigned permissions);
// The file's owner and group set (fchown): 0, or the errno (EPERM where
// this user may not give them).
int set_owner(int fd, unsigned owner, unsigned group);

// The path with every link, "." and ".." resolved on the disk (realpath),
// into out (kPathBytes): 0, or the errno (ENAMETOOLONG beyond kPathMax).
int real_path(const char* path, char* out);

// Whether this user may write the file at `path` (faccessat with the
// effective ids): 0, or the errno.
int check_writable(const char* path);

} // namespace os
