// The file operations of the copy, as values: each returns the errno of the
// call that failed, or 0. EINTR is retried and partial transfers looped here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/cleanup.h"
#include "os/limits.h"

namespace os {

// The temporary copies that runs killed in the middle of a copy left in a
// directory (their writer gone, whatever its process id, namespace or host).
struct StaleTemps {
    int removed;         // files removed
    std::uint64_t bytes; // their bytes
    int kept;            // stale files that could not be removed
    int error;           // why: the errno of the first of them, or of the directory's reading
};

// What tells one state of a file from another: a changed size or
// modification time means the file was written.
struct FileStamp {
    FileId id;
    std::uint64_t size;
    std::int64_t mtime_ns;
};

enum class FileKind { regular, directory, symlink, other };

struct PathInfo {
    int error; // ENOENT when nothing stands at the name
    FileKind kind;
    FileStamp stamp;
    unsigned permissions; // the mode's permission bits
};

PathInfo stat_path(const char* path);  // follows symbolic links
PathInfo lstat_path(const char* path); // the name itself: a link shows as symlink
PathInfo stat_file(int fd);

// Opened for reading without blocking on a FIFO; `info` from fstat of the
// descriptor. A name that is no regular file when looked at is not opened
// (error 0, fd -1, info of the name); the caller decides.
struct SourceFile {
    int error;
    int fd; // -1 unless opened
    PathInfo info;
};
SourceFile open_source(const char* path);
// The opening step of open_source, for `name` relative to the directory
// `dir_fd`, without the look before it: the caller has looked.
SourceFile open_source_at(int dir_fd, const char* name);

// The destination directory of a copy, opened once (O_RDONLY|O_DIRECTORY):
// the temporary file is made, renamed and removed relative to it, so no
// path longer than the destination's own is ever formed.
struct DirFile {
    int error;
    int fd; // -1 unless error is 0
};
DirFile open_directory(const char* path);
int close_directory(int dir_fd);

// A new, unique, hidden file in the directory `dir_fd` (O_CREAT|O_EXCL,
// mode 0666 before the umask, less the group and other permissions that
// `source_permissions` lacks, so a private file stays private), registered
// with register_temp_file, so that a signal removes it (EMFILE when
// kMaxTempFiles are registered already). It is locked with
// lock_temp_file from before its first byte until it is renamed or removed,
// through a descriptor of its own, so closing `fd` keeps the lock; a file
// system without locks leaves it unlocked, and then no run can remove it as
// stale either.
struct TempFile {
    int error;
    int fd;                    // -1 unless error is 0
    char name[kTempNameBytes]; // in dir_fd, no '/'
};
TempFile create_temp_file(int dir_fd, unsigned source_permissions);

// Closes (fd -1: closed already) and unlinks the temporary file, forgets
// its registration and drops its lock. An error (other than ENOENT) means
// the file is still there.
int discard_temp_file(int dir_fd, int fd, const char* temp_name);

// Renames the (closed) temporary file over `dest_name` in the same
// directory, replacing a file or a symbolic link of that name (a link's
// target is never written), and forgets its registration and its lock.
// Failed, the file keeps both, for discard_temp_file.
int commit_temp_file(int dir_fd, const char* temp_name, const char* dest_name);

// Whether `name` is one that create_temp_file makes: ".zeb-PID-N.tmp", PID
// and N in decimal as printed (no sign, no leading zero, PID not 0, N
// within 32 bits). Names of other programs and the user's own never match.
bool is_temp_name(const char* name);

// The exclusive lock that tells a temporary file in use from one whose
// writer is gone (an open file description lock on the whole file, so it
// holds across processes, namespaces and, on network file systems, hosts,
// and closing another descriptor of the file never drops it). Never waits:
// 0, EAGAIN when another description holds it, or the errno (ENOLCK,
// EINVAL, EOPNOTSUPP: no locks here). `fd` must be open for writing.
int lock_temp_file(int fd);

// Removes from `dir` itself (not below it) each regular file of a name that
// is_temp_name accepts, with one link and at least one byte, that
// lock_temp_file locks at once. Never follows a link, opens only what was a
// regular file when looked at, and never removes an empty file: a copy
// between its creation and its lock is one, and it frees nothing.
StaleTemps remove_stale_temps(const char* dir);

// fsync of the directory, so that a renamed name is on the disk too. A file
// system that cannot sync a directory (EINVAL, ENOTSUP) counts as done.
int sync_directory(int dir_fd);

struct ReadResult {
    int error;
    std::size_t count; // less than asked only at the end of the file
};
ReadResult read_full(int fd, void* buf, std::size_t count);
int write_full(int fd, const void* buf, std::size_t count);
int sync_file(int fd);
int close_file(int fd); // the descriptor is gone afterwards, whatever the result
int unlink_file(const char* path);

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

// Test seam: the nth call (1-based, counted from this setting) of write_full,
// sync_file, close_file, sync_directory (dir_fsync), the rename of
// commit_temp_file, the unlink of discard_temp_file, unlink_file or
// remove_stale_temps, the copy_file_range of copy_range or the
// sync_file_range of flush_range (whose fdatasync fallback then runs as it
// would) fails with `error`, once, as the system call would; a faulted close
// still closes. nth 0 disarms.
enum class FaultCall { write, fsync, close, dir_fsync, rename, unlink, copy_range, flush };
void set_io_fault(FaultCall call, int nth, int error);

} // namespace os
