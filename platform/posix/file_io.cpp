#include "platform/file_io.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/cleanup.h"

namespace platform {

namespace {

struct Fault {
    int nth;
    int calls;
    int error;
};
Fault faults[4];

// True when this call is the one the test seam chose to fail.
bool is_faulted(FaultCall call, int* error)
{
    Fault& f = faults[static_cast<int>(call)];
    if (f.nth == 0) {
        return false;
    }
    ++f.calls;
    if (f.calls != f.nth) {
        return false;
    }
    f.nth = 0;
    *error = f.error;
    return true;
}

// Holds back the asynchronous signals while a temporary file and its
// registration change together, so that a handler never sees one without
// the other.
class SignalHold {
public:
    SignalHold()
    {
        sigset_t all;
        sigfillset(&all);
        static const int kSynchronous[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
        for (int sync_signal : kSynchronous) {
            sigdelset(&all, sync_signal);
        }
        is_held_ = sigprocmask(SIG_BLOCK, &all, &saved_) == 0;
    }
    ~SignalHold()
    {
        if (is_held_) {
            sigprocmask(SIG_SETMASK, &saved_, nullptr);
        }
    }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t saved_;
    bool is_held_;
};

FileKind kind_of(mode_t mode)
{
    if (S_ISREG(mode)) {
        return FileKind::regular;
    }
    if (S_ISDIR(mode)) {
        return FileKind::directory;
    }
    if (S_ISLNK(mode)) {
        return FileKind::symlink;
    }
    return FileKind::other;
}

PathInfo info_of(int result, const struct stat& st)
{
    PathInfo info{};
    if (result != 0) {
        info.error = errno;
        return info;
    }
    info.kind = kind_of(st.st_mode);
    info.permissions = static_cast<unsigned>(st.st_mode & 07777);
    info.stamp.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    info.stamp.size = static_cast<std::uint64_t>(st.st_size);
    info.stamp.mtime_ns =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return info;
}

int open_retrying(int dir_fd, const char* path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = openat(dir_fd, path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// What a file system says when it keeps no directory data of its own to sync.
bool is_unsyncable(int error) { return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP; }

} // namespace

PathInfo stat_path(const char* path)
{
    struct stat st;
    int result = stat(path, &st);
    return info_of(result, st);
}

PathInfo lstat_path(const char* path)
{
    struct stat st;
    int result = lstat(path, &st);
    return info_of(result, st);
}

PathInfo stat_file(int fd)
{
    struct stat st;
    int result = fstat(fd, &st);
    return info_of(result, st);
}

SourceFile open_source(const char* path)
{
    SourceFile src{};
    src.fd = -1;
    // A device put at the name since the selection is never opened: opening
    // one can act (rewind a tape). Only the open below decides, though.
    const PathInfo named = stat_path(path);
    if (named.error == 0 && named.kind != FileKind::regular) {
        src.info = named;
        return src;
    }
    // O_NONBLOCK: a FIFO put at the name since the selection must not hang
    // the open; it is cleared again for a regular file.
    src.fd = open_retrying(AT_FDCWD, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (src.fd < 0) {
        src.error = errno;
        return src;
    }
    src.info = stat_file(src.fd);
    if (src.info.error == 0 && src.info.kind == FileKind::regular) {
        int flags = fcntl(src.fd, F_GETFL);
        if (flags < 0 || fcntl(src.fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
            src.info.error = errno;
        }
    }
    if (src.info.error != 0) {
        src.error = src.info.error;
        close(src.fd);
        src.fd = -1;
    }
    return src;
}

DirFile open_directory(const char* path)
{
    DirFile dir{0, open_retrying(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)};
    if (dir.fd < 0) {
        dir.error = errno;
    }
    return dir;
}

int close_directory(int dir_fd)
{
    // Never retried, as in close_file; nothing was written through it.
    if (close(dir_fd) != 0 && errno != EINTR) {
        return errno;
    }
    return 0;
}

TempFile create_temp_file(int dir_fd, unsigned source_permissions)
{
    const mode_t mode = static_cast<mode_t>(0666 & ~(~source_permissions & 0066));
    static unsigned serial = 0;
    TempFile temp{EEXIST, -1, {}};
    for (int attempt = 0; attempt < 1000 && temp.error == EEXIST; ++attempt) {
        int len = std::snprintf(temp.name, sizeof temp.name, ".zeb-%ld-%u.tmp", static_cast<long>(getpid()),
                                serial++);
        if (len < 0 || static_cast<std::size_t>(len) >= sizeof temp.name) {
            temp.error = ENAMETOOLONG;
            break;
        }
        SignalHold hold;
        temp.fd = open_retrying(dir_fd, temp.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (temp.fd >= 0) {
            register_temp_file(dir_fd, temp.name);
            temp.error = 0;
        } else {
            temp.error = errno;
        }
    }
    return temp;
}

int discard_temp_file(int dir_fd, int fd, const char* temp_name)
{
    if (fd >= 0) {
        close(fd); // the copy has failed already; only the removal matters
    }
    SignalHold hold;
    int error = unlinkat(dir_fd, temp_name, 0) == 0 ? 0 : errno;
    forget_temp_file();
    return error;
}

int commit_temp_file(int dir_fd, const char* temp_name, const char* dest_name)
{
    SignalHold hold;
    if (renameat(dir_fd, temp_name, dir_fd, dest_name) != 0) {
        return errno;
    }
    forget_temp_file();
    return 0;
}

int sync_directory(int dir_fd)
{
    int error = 0;
    if (!is_faulted(FaultCall::dir_fsync, &error)) {
        while (fsync(dir_fd) != 0) {
            if (errno != EINTR) {
                error = errno;
                break;
            }
        }
    }
    return is_unsyncable(error) ? 0 : error;
}

ReadResult read_full(int fd, void* buf, std::size_t count)
{
    ReadResult r{0, 0};
    char* at = static_cast<char*>(buf);
    while (r.count < count) {
        ssize_t got = read(fd, at + r.count, count - r.count);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            r.error = errno;
            return r;
        }
        if (got == 0) {
            break;
        }
        r.count += static_cast<std::size_t>(got);
    }
    return r;
}

int write_full(int fd, const void* buf, std::size_t count)
{
    int error;
    if (is_faulted(FaultCall::write, &error)) {
        return error;
    }
    const char* at = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < count) {
        ssize_t put = write(fd, at + done, count - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (put == 0) {
            return EIO; // no progress and no reason: never loop on it
        }
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

int sync_file(int fd)
{
    int error;
    if (is_faulted(FaultCall::fsync, &error)) {
        return error;
    }
    while (fsync(fd) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int close_file(int fd)
{
    int error;
    bool faulted = is_faulted(FaultCall::close, &error);
    int result = close(fd);
    if (faulted) {
        return error;
    }
    // Linux releases the descriptor even when close is interrupted, so it is
    // never retried (that could close another file); the data went out with
    // the fsync before.
    if (result != 0 && errno != EINTR) {
        return errno;
    }
    return 0;
}

int unlink_file(const char* path) { return unlink(path) == 0 ? 0 : errno; }

void set_io_fault(FaultCall call, int nth, int error)
{
    faults[static_cast<int>(call)] = {nth, 0, error};
}

} // namespace platform
