// Directories as the drives and the copies use them: opened once and worked
// relative to, synced, made, the units a directory tree holds, the free
// space of the file system under one, and what a path stands on.
#pragma once

#include <cstdint>

#include "os/file_io.h"

namespace os {

// A directory opened once (O_RDONLY|O_DIRECTORY): files are made, renamed
// and removed relative to it, so no path longer than its own is ever formed.
struct DirFile {
    int error;
    UniqueFd fd; // open unless error is set
};
DirFile open_directory(const char* path);

// Where temporary folders go: TMPDIR when it is an absolute path, else /tmp.
const char* temporary_directory();

// The names a directory holds, read once, "." and ".." left out; the
// directory closed when the listing goes.
class DirectoryListing {
public:
    // The directory at `path`, or `dir_fd` (taken over: closed with the
    // listing).
    explicit DirectoryListing(const char* path);
    explicit DirectoryListing(UniqueFd dir_fd);
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;
    ~DirectoryListing();

    // The next name, or nullptr at the end or on a failure (error() then
    // tells which). Valid until the next call.
    const char* next();
    // The errno of the open or of a read that failed, 0 for none.
    int error() const { return error_; }
    // The directory's descriptor, for lookups relative to it; -1 unless open.
    int fd() const;

private:
    void adopt(UniqueFd dir_fd);
    void* dir_ = nullptr; // the C library's DIR
    int error_ = 0;
};

// fsync of the directory, so that a renamed name is on the disk too. A file
// system that cannot sync a directory (EINVAL, ENOTSUP) counts as done.
int sync_directory(int dir_fd);

// mkdir of the last component (mode 0777 before the umask): 0, also when it
// exists already (as anything: the caller looks), or the errno.
int make_directory(const char* path);

// rmdir: 0, or the errno (ENOTEMPTY when something stands in it).
int remove_empty_directory(const char* path);

// 0 when `path` is a directory (links followed), ENOTDIR when it is
// something else, or the errno of the look.
int check_directory(const char* path);

// The allocation units of `unit_bytes` that the tree of the directory
// `path` holds: each regular file, hidden ones included, in whole units,
// one per subdirectory; links are not followed, and a subdirectory the
// program may not read counts its one unit. The sum saturates.
struct TreeUnits {
    int error; // of the first part that could not be read
    std::uint64_t units;
};
TreeUnits tree_units(const char* path, std::uint64_t unit_bytes);

// The free space of the file system holding `path` (statvfs): f_bavail
// units of f_frsize bytes.
struct FileSystemSpace {
    int error;
    std::uint64_t free_units;
    std::uint64_t unit_bytes;
};
FileSystemSpace file_system_space(const char* path);

// What a destination stands on: the device of the directory or image
// (stat's st_dev) and the id its file system gives (statvfs's f_fsid).
struct VolumeId {
    std::uint64_t dev;
    std::uint64_t fsid;
};
struct VolumeInfo {
    int error;     // of the stat or the statvfs; 0 when `kind` and `id` hold
    FileKind kind; // what stands at the path now, links followed
    VolumeId id;
};
VolumeInfo volume_of(const char* path);

// Gives the file `from` of the directory `dir_fd` the name `to` there too,
// unless something stands there by now (renameat2 without replacing, or a
// hard link where the file system cannot): 0, or the errno (EEXIST).
int link_new_name(int dir_fd, const char* from, const char* to);

} // namespace os
