// The lock that keeps two runs from writing one file (an image) at once: an
// exclusive flock held through a descriptor of its own, so that opening and
// closing the file elsewhere in the run never drops it.
#pragma once

#include <utility>

#include "os/limits.h"
#include "os/unique_fd.h"

namespace os {

// Held while its descriptor is open; released when it goes, or by release().
class FileLock {
public:
    FileLock() = default;
    FileLock(UniqueFd fd, const FileId& file) : fd_(std::move(fd)), file_(file) {}

    bool is_held() const { return fd_.is_open(); }
    // The file it was taken on (its device and inode).
    const FileId& file() const { return file_; }
    void release()
    {
        fd_.reset(); // opened for reading only: nothing to lose
        file_ = {};
    }

private:
    UniqueFd fd_;
    FileId file_{};
};

struct LockedFile {
    int error; // 0, EWOULDBLOCK while another holds the lock, or the errno of the look or the open
    FileLock lock;
};

// Locks the file at `name` relative to the directory `dir_fd` (AT_FDCWD
// for a path), links followed, without waiting. After locking it checks
// that the file it holds is still the one at the name (a writer renames a
// new file over it, and its lock with it), else locks the one there now.
// A file system without locks gives the file unlocked and error 0, as the
// temporary files have it there. Only a regular file is opened (EISDIR,
// EINVAL for anything else), for reading, without blocking.
LockedFile lock_file_at(int dir_fd, const char* name);
LockedFile lock_file(const char* path);

// Whether the lock is held on the file that stands at `path` now.
bool holds_file_at(const FileLock& lock, const char* path);

} // namespace os
