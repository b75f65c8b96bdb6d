// System calls that a signal may interrupt, retried until they give a
// result of their own.
#pragma once

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace platform::posix {

// openat's descriptor, or -1 with errno set.
inline int open_retrying(int dir_fd, const char* path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = openat(dir_fd, path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// 0, or fsync's errno.
inline int fsync_retrying(int fd)
{
    while (fsync(fd) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

} // namespace platform::posix
