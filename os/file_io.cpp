#include "os/file_io.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "os/cleanup.h"
#include "os/retrying.h"

namespace os {

namespace {

using os::open_retrying;

struct Fault {
    int nth;
    int calls;
    int error;
};
constexpr int kFaultCalls = static_cast<int>(FaultCall::flush) + 1;
Fault faults[kFaultCalls];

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

// What a file system says when it keeps no directory data of its own to sync.
bool is_unsyncable(int error) { return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP; }

// copy_file_range's ways of saying that these two files are not its to copy.
bool is_refused(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP ||
        error == EBADF;
}

// sync_file_range's ways of saying it cannot flush this file.
bool cannot_flush_range(int error)
{
    return error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP || error == ESPIPE;
}

// The unlink of discard_temp_file and unlink_file, with the test seam.
int unlink_at(int dir_fd, const char* path)
{
    int error;
    if (is_faulted(FaultCall::unlink, &error)) {
        return error;
    }
    return unlinkat(dir_fd, path, 0) == 0 ? 0 : errno;
}

// The second descriptor of each registered temporary file, which keeps its
// lock while the copy closes its own descriptor before the rename. They
// follow the registrations.
struct LockHolder {
    int fd = -1;
    int dir_fd = -1;
    char name[kTempNameBytes];
};
LockHolder holders[kMaxTempFiles];

void drop_lock(int dir_fd, const char* name)
{
    for (LockHolder& holder : holders) {
        if (holder.fd >= 0 && holder.dir_fd == dir_fd && std::strcmp(holder.name, name) == 0) {
            close(holder.fd); // nothing was written through it
            holder.fd = -1;
            return;
        }
    }
}

// A run that is sweeping stale copies holds the lock of a file only as long
// as it takes to see that the file is empty, which a file waiting here
// always is; so the wait is short, and bounded all the same.
int lock_new_temp(int fd)
{
    constexpr int kTries = 1000;
    const struct timespec pause = {0, 1000000}; // 1 ms
    int error = lock_temp_file(fd);
    for (int tries = 1; error == EAGAIN && tries < kTries; ++tries) {
        nanosleep(&pause, nullptr);
        error = lock_temp_file(fd);
    }
    return error;
}

bool is_no_lock(int error) { return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP; }

// Locks the new file `temp` and keeps the lock in a holder: 0, or the errno
// that fails the creation. A file system without locks is no failure.
int hold_lock(int dir_fd, const TempFile& temp)
{
    const int error = lock_new_temp(temp.fd);
    if (is_no_lock(error)) {
        return 0;
    }
    if (error != 0) {
        return error;
    }
    LockHolder* free_holder = nullptr;
    for (LockHolder& holder : holders) {
        if (holder.fd < 0) {
            free_holder = &holder;
            break;
        }
    }
    if (free_holder == nullptr) {
        return EMFILE; // as many as registrations: cannot happen while they are
    }
    const int kept = fcntl(temp.fd, F_DUPFD_CLOEXEC, 0);
    if (kept < 0) {
        return errno;
    }
    free_holder->fd = kept;
    free_holder->dir_fd = dir_fd;
    std::memcpy(free_holder->name, temp.name, sizeof free_holder->name);
    return 0;
}

// Decimal digits from `*at` as printf's %ld or %u makes them: at least one,
// no leading zero, at most `max_digits`; `*at` moves past them.
bool take_number(const char** at, int max_digits, std::uint64_t* value)
{
    const char* p = *at;
    if (*p < '0' || *p > '9' || (p[0] == '0' && p[1] >= '0' && p[1] <= '9')) {
        return false;
    }
    *value = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > max_digits) {
            return false;
        }
        *value = *value * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    *at = p;
    return true;
}

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A temporary copy worth removing, as it stands: a regular file of one link
// that holds bytes.
bool is_removable(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_size > 0; }

bool stat_name(int dir_fd, const char* name, struct stat* st)
{
    return os::fstatat_retrying(dir_fd, name, st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The file `name` of `dir_fd`, removed when its writer is gone. Opened for
// writing since a write lock needs it; a file this user may not write is
// not this user's to judge.
void sweep_one(int dir_fd, const char* name, StaleTemps& found)
{
    struct stat named;
    if (!stat_name(dir_fd, name, &named) || !is_removable(named)) {
        return;
    }
    const int fd = open_retrying(dir_fd, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    struct stat opened;
    struct stat again;
    // Under the lock, the size again: still bytes, still this file at the name.
    const bool is_stale = fstat(fd, &opened) == 0 && same_inode(opened, named) && lock_temp_file(fd) == 0 &&
        fstat(fd, &opened) == 0 && is_removable(opened) && stat_name(dir_fd, name, &again) &&
        same_inode(again, opened);
    if (is_stale) {
        const int error = unlink_at(dir_fd, name);
        if (error == 0) {
            ++found.removed;
            found.bytes += static_cast<std::uint64_t>(opened.st_size);
        } else if (error != ENOENT && found.kept++ == 0) {
            found.error = error;
        }
    }
    close(fd); // nothing written through it; the lock goes with it
}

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
    return open_source_at(AT_FDCWD, path);
}

SourceFile open_source_at(int dir_fd, const char* name)
{
    SourceFile src{};
    // O_NONBLOCK: a FIFO put at the name since the selection must not hang
    // the open; it is cleared again for a regular file.
    src.fd = open_retrying(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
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

// The name is taken with O_EXCL and locked right after, before a byte is
// written; a sweep of stale copies that comes in between finds the file
// empty and leaves it (an empty file takes no unit). An unnamed O_TMPFILE
// linked in once locked would close that gap only where the file system
// has O_TMPFILE (not FAT, not NFS), so it would be a second way to test.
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
        if (temp.fd >= 0 && !register_temp_file(dir_fd, temp.name)) {
            unlinkat(dir_fd, temp.name, 0); // ours: O_EXCL made it; nothing written
            close(temp.fd);
            temp.fd = -1;
            temp.error = EMFILE;
            break;
        }
        if (temp.fd >= 0) {
            temp.error = 0;
        } else {
            temp.error = errno;
        }
    }
    if (temp.error == 0) {
        const int error = hold_lock(dir_fd, temp);
        if (error != 0) {
            discard_temp_file(dir_fd, temp.fd, temp.name); // ours: O_EXCL made it
            temp.fd = -1;
            temp.error = error;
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
    const int error = unlink_at(dir_fd, temp_name);
    forget_temp_file(dir_fd, temp_name);
    // Unlocked even when it stays, so that the next sweep removes it.
    drop_lock(dir_fd, temp_name);
    return error;
}

int commit_temp_file(int dir_fd, const char* temp_name, const char* dest_name)
{
    SignalHold hold;
    int error;
    if (is_faulted(FaultCall::rename, &error)) {
        return error;
    }
    if (renameat(dir_fd, temp_name, dir_fd, dest_name) != 0) {
        return errno;
    }
    forget_temp_file(dir_fd, temp_name);
    drop_lock(dir_fd, temp_name);
    return 0;
}

bool is_temp_name(const char* name)
{
    constexpr char kHead[] = ".zeb-";
    constexpr char kTail[] = ".tmp";
    if (std::strncmp(name, kHead, sizeof kHead - 1) != 0) {
        return false;
    }
    const char* at = name + sizeof kHead - 1;
    std::uint64_t pid = 0;
    std::uint64_t serial = 0;
    if (!take_number(&at, 19, &pid) || pid == 0 || pid > INT64_MAX || *at++ != '-' ||
        !take_number(&at, 10, &serial) || serial > UINT32_MAX) {
        return false;
    }
    return std::strcmp(at, kTail) == 0;
}

StaleTemps remove_stale_temps(const char* dir)
{
    StaleTemps found{0, 0, 0, 0};
    const int dir_fd = open_retrying(AT_FDCWD, dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir_fd < 0) {
        found.error = errno;
        return found;
    }
    DIR* listing = fdopendir(dir_fd);
    if (listing == nullptr) {
        found.error = errno;
        close(dir_fd);
        return found;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing);
        if (entry == nullptr) {
            if (errno != 0 && found.error == 0) {
                found.error = errno;
            }
            break;
        }
        if (is_temp_name(entry->d_name)) {
            sweep_one(dirfd(listing), entry->d_name, found);
        }
    }
    closedir(listing); // read only: nothing to lose
    return found;
}

int lock_temp_file(int fd)
{
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0; // to the end, however far the file grows
    whole.l_pid = 0; // as open file description locks require
    while (fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        if (errno == EINTR) {
            continue;
        }
        return errno == EACCES ? EAGAIN : errno;
    }
    return 0;
}

int sync_directory(int dir_fd)
{
    int error = 0;
    if (!is_faulted(FaultCall::dir_fsync, &error)) {
        error = os::fsync_retrying(dir_fd);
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
    return os::fsync_retrying(fd);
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

int unlink_file(const char* path) { return unlink_at(AT_FDCWD, path); }

RangeCopy copy_range(int from, int to, std::size_t count)
{
    RangeCopy r{0, false, 0};
    while (r.count < count) {
        int error;
        ssize_t went;
        if (is_faulted(FaultCall::copy_range, &error)) {
            went = -1;
        } else {
            went = copy_file_range(from, nullptr, to, nullptr, count - r.count, 0);
            error = errno;
        }
        if (went < 0) {
            if (error == EINTR) {
                continue;
            }
            r.error = error;
            r.refused = is_refused(error);
            return r;
        }
        if (went == 0) {
            break;
        }
        r.count += static_cast<std::size_t>(went);
    }
    return r;
}

int advise_sequential(int fd) { return posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

// On NFS the flushed bytes may still wait for the server's commit; the
// copy's fsync settles them, this serves only to count what went.
int flush_range(int fd, std::uint64_t offset, std::uint64_t count)
{
    if (count == 0) {
        return 0;
    }
    if (offset > static_cast<std::uint64_t>(INT64_MAX) || count > static_cast<std::uint64_t>(INT64_MAX) - offset) {
        return EOVERFLOW;
    }
    int error = 0;
    if (!is_faulted(FaultCall::flush, &error)) {
        const unsigned flags = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
        while (sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(count), flags) != 0) {
            if (errno != EINTR) {
                error = errno;
                break;
            }
        }
    }
    if (error == 0 || !cannot_flush_range(error)) {
        return error;
    }
    while (fdatasync(fd) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int start_writeback(int fd, std::uint64_t offset, std::uint64_t count)
{
    if (offset > static_cast<std::uint64_t>(INT64_MAX) || count > static_cast<std::uint64_t>(INT64_MAX) - offset) {
        return EOVERFLOW;
    }
    while (sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

void set_io_fault(FaultCall call, int nth, int error)
{
    faults[static_cast<int>(call)] = {nth, 0, error};
}

} // namespace os
