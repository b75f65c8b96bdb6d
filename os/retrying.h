// System calls that a signal may interrupt, retried until they give a
// result of their own.
#pragma once

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

// openat's descriptor, or -1 with errno set.
inline int open_retrying(int dir_fd, const char* path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = openat(dir_fd, path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// fstatat's result: 0, or -1 with errno set.
inline int fstatat_retrying(int dir_fd, const char* path, struct stat* st, int flags)
{
    int rc;
    do {
        rc = fstatat(dir_fd, path, st, flags);
    } while (rc != 0 && errno == EINTR);
    return rc;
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

} // namespace os
