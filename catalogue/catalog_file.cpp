#include "catalogue/catalog_file.h"
#include "os/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "os/file_search.h"
#include "os/retrying.h"

namespace catalogue {

namespace {

using os::fsync_retrying;
using os::open_retrying;

void set_failure(CatalogAppend& result, int error)
{
    result.error = error;
    std::snprintf(result.reason, sizeof result.reason, "%s", std::strerror(error));
}

// A new file's name is on the disk only once its directory is synced.
int sync_parent(const char* path)
{
    char dir[os::kPathBytes];
    char name[os::kNameBytes];
    os::split_path(path, dir, name);
    const os::DirFile parent = os::open_directory(dir[0] != '\0' ? dir : ".");
    if (parent.error != 0) {
        return parent.error;
    }
    const int error = os::sync_directory(parent.fd);
    static_cast<void>(os::close_directory(parent.fd)); // read only: nothing to lose
    return error;
}

// Opens the catalogue for appending, creating it when missing; *is_created
// tells which.
int open_for_append(const char* path, bool* is_created)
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
    return fd;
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

// The one write of the batch. Anything short of all of it is a failure.
void write_once(int fd, const char* bytes, std::size_t count, CatalogAppend& result)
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

} // namespace

VolumeInfo volume_of(const char* path)
{
    VolumeInfo info{};
    struct stat st;
    struct statvfs vfs;
    if (stat(path, &st) != 0 || statvfs(path, &vfs) != 0) {
        info.error = errno;
        return info;
    }
    info.kind = S_ISREG(st.st_mode)   ? os::FileKind::regular
                : S_ISDIR(st.st_mode) ? os::FileKind::directory
                                      : os::FileKind::other;
    info.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(vfs.f_fsid)};
    return info;
}

CatalogAppend append_catalog(const char* path, const char* bytes, std::size_t count, std::size_t lead_count)
{
    CatalogAppend result{};
    bool is_created = false;
    const int fd = open_for_append(path, &is_created);
    if (fd < 0) {
        set_failure(result, errno);
        return result;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        set_failure(result, errno);
        close(fd);
        return result;
    }
    result.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    if (!S_ISREG(st.st_mode)) {
        result.error = EINVAL;
        std::snprintf(result.reason, sizeof result.reason, "not a regular file");
        close(fd);
        return result;
    }
    const std::size_t skip = st.st_size > 0 ? lead_count : 0;
    if (count > skip) {
        write_once(fd, bytes + skip, count - skip, result);
    }
    if (result.error == 0) {
        if (int error = fsync_retrying(fd); error != 0) {
            set_failure(result, error);
        }
    }
    // Linux releases the descriptor even when close is interrupted; the data
    // went out with the fsync before.
    if (close(fd) != 0 && errno != EINTR && result.error == 0) {
        set_failure(result, errno);
    }
    if (result.error == 0 && is_created) {
        if (int error = sync_parent(path); error != 0) {
            set_failure(result, error);
        }
    }
    return result;
}

void read_catalog_setting(CatalogSetting& setting)
{
    const char* value = std::getenv("ZEB_CATALOG");
    if (value == nullptr || value[0] == '\0') {
        value = "zeb-catalog.tsv";
    }
    setting.is_on = std::strcmp(value, "-") != 0;
    setting.error = 0;
    if (!setting.is_on) {
        setting.path[0] = '\0';
        return;
    }
    if (!os::fullpath(setting.path, value, sizeof setting.path)) {
        setting.error = errno;
        std::snprintf(setting.path, sizeof setting.path, "%s", value);
    }
}

os::SourceFile open_in_directory(const char* dir, const char* name)
{
    os::SourceFile src{};
    src.fd = -1;
    if (std::strchr(name, '/') != nullptr || name[0] == '\0') {
        src.error = EINVAL;
        return src;
    }
    const int dir_fd = open_retrying(AT_FDCWD, dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir_fd < 0) {
        src.error = errno;
        return src;
    }
    // Looked at through O_PATH first: a device at the name is never opened.
    const int path_fd = open_retrying(dir_fd, name, O_PATH | O_CLOEXEC, 0);
    if (path_fd < 0) {
        src.error = errno;
        close(dir_fd);
        return src;
    }
    const os::PathInfo named = os::stat_file(path_fd);
    close(path_fd);
    if (named.error != 0 || named.kind != os::FileKind::regular) {
        src.error = named.error;
        src.info = named;
        close(dir_fd);
        return src;
    }
    src = os::open_source_at(dir_fd, name);
    close(dir_fd);
    if (src.fd >= 0 && src.info.kind != os::FileKind::regular) {
        close(src.fd); // replaced since the look: as if never there
        src.fd = -1;
    }
    return src;
}

} // namespace catalogue
