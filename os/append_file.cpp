#include "os/append_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/directories.h"
#include "os/paths.h"
#include "os/retrying.h"
#include "os/unique_fd.h"

namespace os {

namespace {

void set_failure(Appended& result, int error)
{
    result.error = error;
    std::snprintf(result.reason, sizeof result.reason, "%s", std::strerror(error));
}

// A new file's name is on the disk only once its directory is synced.
int sync_parent(const char* path)
{
    char dir[kPathBytes];
    char name[kNameBytes];
    split_path(path, dir, name);
    const DirFile parent = open_directory(dir[0] != '\0' ? dir : ".");
    if (parent.error != 0) {
        return parent.error;
    }
    return sync_directory(parent.fd.get());
}

// Opens the file for appending, creating it when missing; *is_created
// tells which.
UniqueFd open_for_append(const char* path, bool* is_created)
{
    // O_NONBLOCK: a FIFO at the name must not hang the open.
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    *is_created = false;
    int fd = open_retrying(AT_FDCWD, path, flags, 0);
    if (fd < 0 && errno == ENOENT) {
        fd = open_retrying(AT_FDCWD, path, flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            *is_created = true;
        } else if (errno == EEXIST) {
            fd = open_retrying(AT_FDCWD, path, flags, 0); // made by another process just now
        }
    }
    return UniqueFd(fd);
}

// After a short write of `put` bytes: takes them off again, unless another
// writer has appended behind them. 0, or the errno of the failed step.
int cut_short_write(int fd, std::size_t put)
{
    const off_t end = lseek(fd, 0, SEEK_CUR); // O_APPEND leaves it behind our bytes
    struct stat st;
    if (end < 0 || fstat(fd, &st) != 0) {
        return errno;
    }
    if (st.st_size != end) {
        return EBUSY;
    }
    while (ftruncate(fd, end - static_cast<off_t>(put)) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// The one write of the lines. Anything short of all of it is a failure.
void write_once(int fd, const char* bytes, std::size_t count, Appended& result)
{
    ssize_t put;
    do {
        put = write(fd, bytes, count);
    } while (put < 0 && errno == EINTR); // interrupted before any byte went out
    if (put < 0) {
        set_failure(result, errno);
        return;
    }
    if (static_cast<std::size_t>(put) == count) {
        return;
    }
    result.error = EIO;
    const int cut_error = put > 0 ? cut_short_write(fd, static_cast<std::size_t>(put)) : 0;
    if (cut_error == 0) {
        std::snprintf(result.reason, sizeof result.reason, "short write (%zu of %zu bytes), taken back",
                      static_cast<std::size_t>(put), count);
    } else {
        std::snprintf(result.reason, sizeof result.reason, "short write (%zu of %zu bytes), not taken back: %s",
                      static_cast<std::size_t>(put), count, std::strerror(cut_error));
    }
}

// A file this append created and could not write a byte to is removed
// again, so that no empty file is left where none stood. Only while the
// name still holds this very file, and the file is still empty.
void remove_if_left_empty(int fd, const char* path)
{
    struct stat held;
    struct stat named;
    if (fstat(fd, &held) != 0 || held.st_size != 0 || stat(path, &named) != 0)
        return;
    if (named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        static_cast<void>(unlink(path)); // failed, the empty file stays: still no partial line
}

} // namespace

Appended append_synced(const char* path, const char* bytes, std::size_t count, std::size_t lead_count)
{
    Appended result{};
    bool is_created = false;
    UniqueFd fd = open_for_append(path, &is_created);
    if (!fd.is_open()) {
        set_failure(result, errno);
        return result;
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0) {
        set_failure(result, errno);
        return result;
    }
    result.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    if (!S_ISREG(st.st_mode)) {
        result.error = EINVAL;
        std::snprintf(result.reason, sizeof result.reason, "not a regular file");
        return result;
    }
    const std::size_t skip = st.st_size > 0 ? lead_count : 0;
    if (count > skip) {
        write_once(fd.get(), bytes + skip, count - skip, result);
    }
    if (result.error != 0 && is_created) {
        remove_if_left_empty(fd.get(), path);
    }
    if (result.error == 0) {
        if (int error = fsync_retrying(fd.get()); error != 0) {
            set_failure(result, error);
        }
    }
    // Linux releases the descriptor even when close is interrupted; the data
    // went out with the fsync before.
    if (close(fd.release()) != 0 && errno != EINTR && result.error == 0) {
        set_failure(result, errno);
    }
    if (result.error == 0 && is_created) {
        if (int error = sync_parent(path); error != 0) {
            set_failure(result, error);
        }
    }
    return result;
}

} // namespace os
