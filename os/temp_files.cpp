#include "os/temp_files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "os/directories.h"
#include "os/file_io.h"
#include "os/retrying.h"
#include "os/signal_hold.h"

namespace os {

namespace {

// The second descriptor of each registered temporary file, which keeps its
// lock while the copy closes its own descriptor before the rename. They
// follow the registrations.
struct LockHolder {
    UniqueFd fd;
    int dir_fd = -1;
    char name[kTempNameBytes];
};
LockHolder holders[kMaxTempFiles];

void drop_lock(int dir_fd, const char* name)
{
    for (LockHolder& holder : holders) {
        if (holder.fd.is_open() && holder.dir_fd == dir_fd && std::strcmp(holder.name, name) == 0) {
            holder.fd.reset(); // nothing was written through it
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
    const int error = lock_new_temp(temp.fd.get());
    if (is_no_lock(error)) {
        return 0;
    }
    if (error != 0) {
        return error;
    }
    LockHolder* free_holder = nullptr;
    for (LockHolder& holder : holders) {
        if (!holder.fd.is_open()) {
            free_holder = &holder;
            break;
        }
    }
    if (free_holder == nullptr) {
        return EMFILE; // as many as registrations: cannot happen while they are
    }
    const int kept = fcntl(temp.fd.get(), F_DUPFD_CLOEXEC, 0);
    if (kept < 0) {
        return errno;
    }
    free_holder->fd.reset(kept);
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

// A temporary copy that may be removed, as it stands: a regular file of one
// link. An empty one too: it frees no unit, but on FAT each costs a root
// entry, and a copy that is still being made holds its lock.
bool is_removable(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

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
    const UniqueFd opened_fd(open_retrying(dir_fd, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    const int fd = opened_fd.get();
    if (fd < 0) {
        return;
    }
    struct stat opened;
    struct stat again;
    // Under the lock, the look again: still removable, still this file at the name.
    const bool is_stale = fstat(fd, &opened) == 0 && same_inode(opened, named) && lock_temp_file(fd) == 0 &&
        fstat(fd, &opened) == 0 && is_removable(opened) && stat_name(dir_fd, name, &again) &&
        same_inode(again, opened);
    if (is_stale) {
        const int error = unlink_in(dir_fd, name);
        if (error == 0) {
            ++found.removed;
            found.bytes += static_cast<std::uint64_t>(opened.st_size);
        } else if (error != ENOENT && found.kept++ == 0) {
            found.error = error;
        }
    }
}

// One try at a new name: the file made with O_EXCL and registered, so that
// a signal removes it. 0, EEXIST for a name taken (the caller tries the
// next), or the errno.
int take_new_name(int dir_fd, mode_t mode, TempFile& temp)
{
    static unsigned serial = 0;
    const int len = std::snprintf(temp.name, sizeof temp.name, ".zeb-%ld-%u.tmp", static_cast<long>(getpid()),
                                  serial++);
    if (len < 0 || static_cast<std::size_t>(len) >= sizeof temp.name) {
        return ENAMETOOLONG;
    }
    SignalHold hold;
    temp.fd.reset(open_retrying(dir_fd, temp.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!temp.fd.is_open()) {
        return errno;
    }
    if (!register_temp_file(dir_fd, temp.name)) {
        unlinkat(dir_fd, temp.name, 0); // ours: O_EXCL made it; nothing written
        temp.fd.reset();
        return EMFILE;
    }
    return 0;
}

// Whether the name still holds the file `fd` opened.
bool is_at_name(int dir_fd, const char* name, int fd)
{
    struct stat named;
    struct stat opened;
    return stat_name(dir_fd, name, &named) && fstat(fd, &opened) == 0 && same_inode(named, opened);
}

// The new file locked; a sweep that came between its creation and the lock
// took it for a stale one and removed it, so then the name is given up (it
// is no longer this file's to unlink) and EEXIST has the caller try the
// next. 0, or the errno.
int lock_new_name(int dir_fd, TempFile& temp)
{
    const int error = hold_lock(dir_fd, temp);
    if (error != 0) {
        temp.fd.reset();
        discard_temp_file(dir_fd, temp.name); // ours: O_EXCL made it
        return error;
    }
    if (is_at_name(dir_fd, temp.name, temp.fd.get())) {
        return 0;
    }
    temp.fd.reset();
    SignalHold hold;
    forget_temp_file(dir_fd, temp.name);
    drop_lock(dir_fd, temp.name);
    return EEXIST;
}

} // namespace

// The name is taken with O_EXCL and locked right after, before a byte is
// written; a sweep of stale copies that comes in between removes the empty,
// unlocked file, and the lock then finds the name gone and takes another.
// An unnamed O_TMPFILE linked in once locked would close that gap only
// where the file system has O_TMPFILE (not FAT, not NFS), so it would be a
// second way to test.
TempFile create_temp_file(int dir_fd, unsigned source_permissions)
{
    const mode_t mode = static_cast<mode_t>(copy_file_mode(source_permissions));
    TempFile temp{EEXIST, UniqueFd(), {}};
    for (int attempt = 0; attempt < 1000 && temp.error == EEXIST; ++attempt) {
        temp.error = take_new_name(dir_fd, mode, temp);
        if (temp.error == 0) {
            temp.error = lock_new_name(dir_fd, temp);
        }
    }
    return temp;
}

int discard_temp_file(int dir_fd, const char* temp_name)
{
    SignalHold hold;
    const int error = unlink_in(dir_fd, temp_name);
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
    DirectoryListing listing(dir);
    while (const char* name = listing.next()) {
        if (is_temp_name(name)) {
            sweep_one(listing.fd(), name, found);
        }
    }
    if (listing.error() != 0 && found.error == 0) {
        found.error = listing.error();
    }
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

} // namespace os
