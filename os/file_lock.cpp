#include "os/file_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "os/retrying.h"

namespace os {

namespace {

// A file that another writer keeps replacing is given up after this many
// turns, as if locked.
constexpr int kTurns = 100;

bool is_no_lock(int error) { return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS; }

// flock without waiting: 0, EWOULDBLOCK, or the errno.
int try_flock(int fd)
{
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno == EAGAIN ? EWOULDBLOCK : errno;
    }
    return 0;
}

FileId id_of(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace

LockedFile lock_file_at(int dir_fd, const char* name)
{
    for (int turn = 0; turn < kTurns; ++turn) {
        // A device is never opened: opening one can act (rewind a tape).
        struct stat looked;
        if (fstatat_retrying(dir_fd, name, &looked, 0) != 0)
            return {errno, FileLock()};
        if (!S_ISREG(looked.st_mode))
            return {S_ISDIR(looked.st_mode) ? EISDIR : EINVAL, FileLock()};
        UniqueFd fd(open_retrying(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0));
        if (!fd.is_open())
            return {errno, FileLock()};
        const int locked = try_flock(fd.get());
        if (locked != 0 && !is_no_lock(locked))
            return {locked, FileLock()};
        struct stat held;
        struct stat named;
        if (fstat(fd.get(), &held) != 0)
            return {errno, FileLock()};
        if (fstatat_retrying(dir_fd, name, &named, 0) != 0)
            return {errno, FileLock()};
        if (id_of(held) == id_of(named))
            return {0, FileLock(std::move(fd), id_of(held))};
    }
    return {EWOULDBLOCK, FileLock()};
}

LockedFile lock_file(const char* path) { return lock_file_at(AT_FDCWD, path); }

bool holds_file_at(const FileLock& lock, const char* path)
{
    struct stat named;
    return lock.is_held() && fstatat_retrying(AT_FDCWD, path, &named, 0) == 0 && id_of(named) == lock.file();
}

} // namespace os
