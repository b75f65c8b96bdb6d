/*
 * Wraps directory system calls so that a failure comes back as an errno value in the result rather
 * than in the global errno. Paths are opened into a UniqueFd, and a listing takes that descriptor
 * over and reads names through the C library. The tree count builds on the listing: it looks up
 * each name relative to the listing's descriptor, then opens each subdirectory and moves it into a
 * listing one level down. The remaining functions keep no state between calls, and several repeat
 * a call that EINTR interrupted.
 */
#include "os/directories.h"

#include <cerrno>
#include <cstdint>
#include <cstdio> // renameat2
#include <cstdlib>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "os/retrying.h"

namespace os {

namespace {

// How the tree's directories are opened for reading.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// What a file system says when it keeps no directory data of its own to sync.
bool is_unsyncable(int error) { return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP; }

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Rounds up without forming bytes + unit_bytes - 1, which could overflow. With units of 1024, 1024
// bytes give 1023 / 1024 + 1 = 1 and 1025 bytes give 1024 / 1024 + 1 = 2. `unit_bytes` must not be
// 0 unless `bytes` is.
std::uint64_t units_of_bytes(std::uint64_t bytes, std::uint64_t unit_bytes)
{
    return bytes == 0 ? 0 : (bytes - 1) / unit_bytes + 1;
}

// Adds to `tree.units` what the directory `dir_fd` holds, and below it.
// False with tree.error when a part cannot be read.
bool add_tree_units(UniqueFd dir_fd, std::uint64_t unit_bytes, TreeUnits& tree)
{
    // The listing lives until this level returns, so the recursion keeps one directory open for
    // each level of depth.
    DirectoryListing listing(std::move(dir_fd));
    while (const char* name = listing.next()) {
        struct stat st;
        if (fstatat_retrying(listing.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) // gone since the directory was read
                continue;
            tree.error = errno;
            return false;
        }
        if (S_ISREG(st.st_mode)) {
            tree.units = saturating_add(tree.units, units_of_bytes(static_cast<std::uint64_t>(st.st_size), unit_bytes));
        } else if (S_ISDIR(st.st_mode)) {
            tree.units = saturating_add(tree.units, 1);
            // A directory the program may not read (lost+found on a real
            // diskette) counts its one unit; what it holds cannot be known.
            UniqueFd sub(open_retrying(listing.fd(), name, kDirectoryFlags | O_NOFOLLOW, 0));
            // O_NOFOLLOW makes a name that turned into a link since the look above fail here,
            // instead of leading the count out of the tree.
            if (!sub.is_open()) {
                if (errno == EACCES)
                    continue;
                tree.error = errno;
                return false;
            }
            if (!add_tree_units(std::move(sub), unit_bytes, tree))
                return false;
        }
    }
    // next() gives null both at the end and on a failed read; only error() tells a full count from
    // a partial one.
    tree.error = listing.error();
    return tree.error == 0;
}

} // namespace

DirectoryListing::DirectoryListing(const char* path)
{
    UniqueFd dir_fd(open_retrying(AT_FDCWD, path, kDirectoryFlags, 0));
    if (!dir_fd.is_open()) {
        error_ = errno;
        return;
    }
    adopt(std::move(dir_fd));
}

DirectoryListing::DirectoryListing(UniqueFd dir_fd)
{
    if (!dir_fd.is_open()) {
        error_ = EBADF;
        return;
    }
    adopt(std::move(dir_fd));
}

// Ownership moves only once fdopendir has succeeded; on failure `dir_fd` still closes the
// descriptor on return, after errno has been saved.
void DirectoryListing::adopt(UniqueFd dir_fd)
{
    DIR* dir = fdopendir(dir_fd.get());
    if (dir == nullptr) {
        error_ = errno;
        return;
    }
    dir_fd.release(); // the DIR owns it now
    dir_ = dir;
}

DirectoryListing::~DirectoryListing()
{
    if (dir_ != nullptr)
        static_cast<void>(closedir(static_cast<DIR*>(dir_))); // only read: nothing to lose
}

const char* DirectoryListing::next()
{
    if (dir_ == nullptr || error_ != 0)
        return nullptr;
    for (;;) {
        // readdir leaves errno alone at the end of the directory, so without this reset an older
        // error would pass for a failed read.
        errno = 0;
        const dirent* entry = readdir(static_cast<DIR*>(dir_));
        if (entry == nullptr) {
            error_ = errno;
            return nullptr;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            return entry->d_name;
    }
}

int DirectoryListing::fd() const { return dir_ != nullptr ? dirfd(static_cast<DIR*>(dir_)) : -1; }

DirFile open_directory(const char* path)
{
    DirFile dir{0, UniqueFd(open_retrying(AT_FDCWD, path, kDirectoryFlags, 0))};
    if (!dir.fd.is_open()) {
        dir.error = errno;
    }
    return dir;
}

int sync_directory(int dir_fd)
{
    int error = 0;
    // When is_faulted answers true the fsync is skipped, and what it left in `error` goes through
    // the same filter as a real result.
    if (!is_faulted(FaultCall::dir_fsync, &error)) {
        error = fsync_retrying(dir_fd);
    }
    return is_unsyncable(error) ? 0 : error;
}

int make_directory(const char* path)
{
    int rc;
    do {
        rc = mkdir(path, 0777);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 || errno == EEXIST ? 0 : errno;
}

int remove_empty_directory(const char* path)
{
    int rc;
    do {
        rc = rmdir(path);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

int check_directory(const char* path)
{
    struct stat st;
    if (fstatat_retrying(AT_FDCWD, path, &st, 0) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

TreeUnits tree_units(const char* path, std::uint64_t unit_bytes)
{
    TreeUnits tree{0, 0};
    UniqueFd dir_fd(open_retrying(AT_FDCWD, path, kDirectoryFlags, 0));
    if (!dir_fd.is_open()) {
        tree.error = errno;
        return tree;
    }
    // The result can be ignored because tree.error carries the failure; `units` then holds the sum
    // reached so far.
    add_tree_units(std::move(dir_fd), unit_bytes, tree);
    return tree;
}

FileSystemSpace file_system_space(const char* path)
{
    struct statvfs vfs;
    int rc;
    do {
        rc = statvfs(path, &vfs);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return {errno, 0, 0};
    // f_bavail counts what unprivileged users may take, leaving out blocks reserved for root.
    return {0, static_cast<std::uint64_t>(vfs.f_bavail), static_cast<std::uint64_t>(vfs.f_frsize)};
}

VolumeInfo volume_of(const char* path)
{
    VolumeInfo info{};
    struct stat st;
    struct statvfs vfs;
    if (stat(path, &st) != 0 || statvfs(path, &vfs) != 0) {
        info.error = errno;
        return info;
    }
    info.kind = S_ISREG(st.st_mode)   ? FileKind::regular
                : S_ISDIR(st.st_mode) ? FileKind::directory
                : S_ISBLK(st.st_mode) ? FileKind::block_device
                                      : FileKind::other;
    info.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(vfs.f_fsid)};
    return info;
}

int link_new_name(int dir_fd, const char* from, const char* to)
{
    if (renameat2(dir_fd, from, dir_fd, to, RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors lead to the hard link; others, EEXIST among them, are final. linkat
    // does not replace an existing name either, but it leaves `from` standing beside `to`, where
    // the rename removes it.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    return linkat(dir_fd, from, dir_fd, to, 0) == 0 ? 0 : errno;
}

const char* temporary_directory()
{
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && dir[0] == '/' ? dir : "/tmp";
}

} // namespace os
