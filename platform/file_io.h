// The file operations of the copy, as values: each returns the errno of the
// call that failed, or 0. EINTR is retried and partial transfers looped here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cleanup.h"
#include "platform/disk.h"

namespace platform {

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
// with register_temp_file, so that a signal removes it.
struct TempFile {
    int error;
    int fd;                    // -1 unless error is 0
    char name[kTempNameBytes]; // in dir_fd, no '/'
};
TempFile create_temp_file(int dir_fd, unsigned source_permissions);

// Closes (fd -1: closed already) and unlinks the temporary file and forgets
// its registration.
int discard_temp_file(int dir_fd, int fd, const char* temp_name);

// Renames the (closed) temporary file over `dest_name` in the same
// directory, replacing a file or a symbolic link of that name (a link's
// target is never written), and forgets its registration.
int commit_temp_file(int dir_fd, const char* temp_name, const char* dest_name);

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

// Test seam: the nth call (1-based, counted from this setting) of write_full,
// sync_file, close_file or sync_directory (dir_fsync) fails with `error`,
// once, as the system call would; a faulted close still closes. nth 0
// disarms.
enum class FaultCall { write, fsync, close, dir_fsync };
void set_io_fault(FaultCall call, int nth, int error);

} // namespace platform
