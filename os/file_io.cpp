/*
 * Turns POSIX and Linux file calls into functions that hand back results and errno values, so
 * callers need not read errno themselves. The stat functions share info_of, and the openers use
 * the same PathInfo to judge a file: most look at the name first, then open it, then check with
 * fstat what was really opened. The transfer functions loop over short results. Several functions
 * first ask is_faulted, whose counters outlive the call, so the place of that question decides
 * what an injected failure skips.
 */
#include "os/file_io.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/retrying.h"

namespace os {

namespace {

// A symlink shows up only in a mode from lstat, because stat follows links. Character devices,
// FIFOs and sockets fall through to other.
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
    if (S_ISBLK(mode)) {
        return FileKind::block_device;
    }
    return FileKind::other;
}

// Has to run straight after the stat call, since it reads errno. On failure the rest stays zero,
// and a zero FileKind reads as regular, so callers must test error before kind.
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
    // Widened before multiplying, so the product is 64-bit: 2 s and 5 ns give 2000000005.
    info.stamp.mtime_ns =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    info.stamp.ctime_ns =
        static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    info.links = static_cast<std::uint64_t>(st.st_nlink);
    info.owner = static_cast<unsigned>(st.st_uid);
    info.group = static_cast<unsigned>(st.st_gid);
    return info;
}

// copy_file_range's ways of saying that these two files are not its to copy.
bool is_refused(int error)
{
    // EBADF belongs here because copy_file_range also gives it for a target opened with O_APPEND,
    // which plain writes accept.
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP ||
        error == EBADF;
}

// sync_file_range's ways of saying it cannot flush this file.
bool cannot_flush_range(int error)
{
    return error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP || error == ESPIPE;
}

} // namespace

PathInfo stat_path(const char* path)
{
    // Stays unset when stat fails; info_of reads it only for a result of 0.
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

namespace {

enum class Blocking { cleared, kept };

// Judges by fstat of the descriptor, so info describes the file actually held even if the name has
// changed meanwhile. A file that is not regular comes back open with error 0; what to do with it
// is left to the callers.
SourceFile open_at(int dir_fd, const char* name, Blocking blocking)
{
    SourceFile src{};
    // O_NONBLOCK: a FIFO put at the name since the selection must not hang
    // the open; it is cleared again for a regular file unless kept.
    src.fd.reset(open_retrying(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0));
    if (!src.fd.is_open()) {
        src.error = errno;
        return src;
    }
    src.info = stat_file(src.fd.get());
    if (src.info.error == 0 && src.info.kind == FileKind::regular && blocking == Blocking::cleared) {
        // The other status flags are read and written back unchanged. A failure goes into
        // info.error, so the check below closes the descriptor.
        int flags = fcntl(src.fd.get(), F_GETFL);
        if (flags < 0 || fcntl(src.fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) {
            src.info.error = errno;
        }
    }
    if (src.info.error != 0) {
        src.error = src.info.error;
        src.fd.reset();
    }
    return src;
}

SourceFile open_path(const char* path, Blocking blocking)
{
    SourceFile src{};
    // A device put at the name since the selection is never opened: opening
    // one can act (rewind a tape). Only the open below decides, though.
    const PathInfo named = stat_path(path);
    // A failed look does not end the call: the open still runs, and its errno is the one reported.
    if (named.error == 0 && named.kind != FileKind::regular) {
        src.info = named;
        return src;
    }
    src = open_at(AT_FDCWD, path, blocking);
    // With Blocking::cleared, something else swapped in since the look stays open, and info.kind
    // tells the caller.
    if (blocking == Blocking::kept && src.fd.is_open() && src.info.kind != FileKind::regular) {
        src.fd.reset(); // replaced since the look: never read
    }
    return src;
}

SourceFile open_in(const char* dir, const char* name, Blocking blocking)
{
    SourceFile src{};
    // The name must be a single component, since a '/' could lead out of dir or below it.
    if (std::strchr(name, '/') != nullptr || name[0] == '\0') {
        src.error = EINVAL;
        return src;
    }
    // The look and the open both go through this descriptor, so renaming dir between them cannot
    // switch directories.
    const UniqueFd dir_fd(open_retrying(AT_FDCWD, dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!dir_fd.is_open()) {
        src.error = errno;
        return src;
    }
    // Looked at through O_PATH first: a device at the name is never opened.
    const UniqueFd path_fd(open_retrying(dir_fd.get(), name, O_PATH | O_CLOEXEC, 0));
    if (!path_fd.is_open()) {
        src.error = errno;
        return src;
    }
    const PathInfo named = stat_file(path_fd.get());
    // For a file that is not regular, error is 0 here and only info.kind shows why nothing was
    // opened.
    if (named.error != 0 || named.kind != FileKind::regular) {
        src.error = named.error;
        src.info = named;
        return src;
    }
    src = open_at(dir_fd.get(), name, blocking);
    // Unlike in open_path, this holds for both Blocking values.
    if (src.fd.is_open() && src.info.kind != FileKind::regular) {
        src.fd.reset(); // replaced since the look: as if never there
    }
    return src;
}

} // namespace

SourceFile open_source(const char* path) { return open_path(path, Blocking::cleared); }

SourceFile open_source_at(int dir_fd, const char* name) { return open_at(dir_fd, name, Blocking::cleared); }

SourceFile open_in_directory(const char* dir, const char* name) { return open_in(dir, name, Blocking::cleared); }

SourceFile open_unblocking(const char* path) { return open_path(path, Blocking::kept); }

SourceFile open_unblocking_in(const char* dir, const char* name) { return open_in(dir, name, Blocking::kept); }

// Asked for 10 bytes, reads of 4, 3 and 0 give count 7 and error 0. After an error, count still
// holds what arrived before it.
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
    // Asked once per call and not once per write, so short writes do not advance the fault
    // counter.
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
    // An injected failure returns before anything is synced.
    if (is_faulted(FaultCall::fsync, &error)) {
        return error;
    }
    return os::fsync_retrying(fd);
}

int close_file(int fd)
{
    int error;
    // Asked before the close but acted on after it, so an injected failure does not leak the
    // descriptor.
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

// The unlink of discard_temp_file and unlink_file, with the test seam.
int unlink_in(int dir_fd, const char* path)
{
    int error;
    if (is_faulted(FaultCall::unlink, &error)) {
        return error;
    }
    // Flags of 0 remove a name but not a directory, which would need AT_REMOVEDIR.
    return unlinkat(dir_fd, path, 0) == 0 ? 0 : errno;
}

int unlink_file(const char* path) { return unlink_in(AT_FDCWD, path); }

RangeCopy copy_range(int from, int to, std::size_t count)
{
    RangeCopy r{0, false, 0};
    while (r.count < count) {
        int error;
        ssize_t went;
        // Asked on every turn, so a fault with nth 2 can strike after a partial copy: if 60 of 100
        // bytes went first, count is 60 beside the error. An injected EINTR is retried like a real
        // one.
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

// posix_fadvise returns the error number itself and does not set errno, so its result is passed on
// directly.
int advise_sequential(int fd) { return posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

namespace {

// A range that reaches past what off_t can address.
bool is_past_file_offsets(std::uint64_t offset, std::uint64_t count)
{
    // Subtracts instead of adding, as offset + count could wrap; the first test keeps the
    // subtraction from going below zero. At offset INT64_MAX - 10, a count of 10 passes and 11 is
    // too far.
    return offset > static_cast<std::uint64_t>(INT64_MAX) || count > static_cast<std::uint64_t>(INT64_MAX) - offset;
}

} // namespace

// On NFS the flushed bytes may still wait for the server's commit; the
// copy's fsync settles them, this serves only to count what went.
int flush_range(int fd, std::uint64_t offset, std::uint64_t count)
{
    // Needed because sync_file_range takes a length of 0 to mean everything up to the end of the
    // file.
    if (count == 0) {
        return 0;
    }
    if (is_past_file_offsets(offset, count)) {
        return EOVERFLOW;
    }
    int error = 0;
    if (!is_faulted(FaultCall::flush, &error)) {
        // Waits for pages already being written, starts the dirty ones, then waits for those as
        // well.
        const unsigned flags = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
        while (sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(count), flags) != 0) {
            if (errno != EINTR) {
                error = errno;
                break;
            }
        }
    }
    // An error such as EIO is returned at once, so that a later fdatasync cannot hide it. Only an
    // unsupported flush, real or injected, goes on to the fallback.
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
    if (is_past_file_offsets(offset, count)) {
        return EOVERFLOW;
    }
    // Without the two WAIT flags of flush_range, and without its fdatasync fallback, which would
    // wait.
    while (sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

ReadResult read_at(int fd, void* buf, std::size_t count, std::uint64_t offset)
{
    ReadResult r{0, 0};
    char* at = static_cast<char*>(buf);
    while (r.count < count) {
        // pread leaves the descriptor's own offset alone, so this does not disturb a read_full on
        // the same descriptor.
        const ssize_t got = pread(fd, at + r.count, count - r.count, static_cast<off_t>(offset + r.count));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            r.error = errno;
            return r;
        }
        if (got == 0)
            break;
        r.count += static_cast<std::size_t>(got);
    }
    return r;
}

int set_file_size(int fd, std::uint64_t bytes)
{
    // A larger value would turn negative in the cast to off_t.
    if (bytes > static_cast<std::uint64_t>(INT64_MAX))
        return EFBIG;
    while (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int set_permissions(int fd, unsigned permissions)
{
    // The mask drops file type bits, so a whole st_mode may be passed: 0100644 becomes 0644.
    return fchmod(fd, static_cast<mode_t>(permissions & 07777)) == 0 ? 0 : errno;
}

int set_owner(int fd, unsigned owner, unsigned group)
{
    return fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0 ? 0 : errno;
}

int real_path(const char* path, char* out)
{
    // Resolved into a local buffer first, so out is untouched on failure.
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr)
        return errno;
    const std::size_t length = std::strlen(resolved);
    if (length > kPathMax)
        return ENAMETOOLONG;
    std::memcpy(out, resolved, length + 1);
    return 0;
}

int check_writable(const char* path) { return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 ? 0 : errno; }

} // namespace os
