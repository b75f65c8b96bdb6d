/*
 * Opens block devices and asks the kernel about them through ioctls, sysfs and procfs. A caller
 * opens a device first and hands its descriptor to the size, buffer and write-count functions; the
 * mount and group lookups take a path instead and open no device. System calls that a signal can
 * interrupt are repeated, and failures come back as an errno or as false. The mount lookup reads
 * into one static buffer that each call overwrites, so two such lookups must not run at once.
 */
#include "os/block_device.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "os/file_io.h"
#include "os/retrying.h"

namespace os {

namespace {

int flags_of(DeviceUse use)
{
    switch (use) {
    case DeviceUse::write_exclusive: return O_RDWR | O_EXCL | O_CLOEXEC | O_NOCTTY;
    case DeviceUse::look: return O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    case DeviceUse::read: return O_RDONLY | O_CLOEXEC | O_NOCTTY;
    }
    // Reached only by a value outside the enumerators, which is opened like a read.
    return O_RDONLY | O_CLOEXEC | O_NOCTTY;
}

// Suits only requests that answer 0 on success: any other return value is taken as a failure and
// errno is returned for it.
int ioctl_retrying(int fd, unsigned long request, void* arg)
{
    int rc;
    do {
        rc = ioctl(fd, request, arg);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

// A line of mountinfo read up to its end; `at` moves past it.
bool next_line(const char*& at, const char** start, std::size_t* length)
{
    if (*at == '\0')
        return false;
    const char* end = std::strchr(at, '\n');
    *start = at;
    *length = end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
    // A last line without a line feed leaves `at` on the terminator, so the next call returns
    // false.
    at = end != nullptr ? end + 1 : at + *length;
    return true;
}

// The field `index` (from 0) of a line whose fields a blank separates.
bool field_of(const char* line, std::size_t length, int index, const char** field, std::size_t* field_length)
{
    // Each step skips one field and exactly one blank, so two blanks in a row enclose an empty
    // field. In "36 35 98:0 / /mnt rw", index 2 gives "98:0" and index 4 gives "/mnt".
    std::size_t at = 0;
    for (int k = 0; k < index; ++k) {
        while (at < length && line[at] != ' ')
            ++at;
        if (at == length)
            return false;
        ++at;
    }
    std::size_t end = at;
    while (end < length && line[end] != ' ')
        ++end;
    *field = line + at;
    *field_length = end - at;
    return true;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The mount point as the kernel escapes it (blank, tab, line feed and
// backslash as \NNN), unescaped into `out`.
bool unescape(const char* field, std::size_t length, char* out, std::size_t out_size)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < length; ++i) {
        char c = field[i];
        if (c == '\\' && i + 3 < length && is_octal(field[i + 1]) && is_octal(field[i + 2]) &&
            is_octal(field[i + 3])) {
            // Three octal digits make one byte: \040 is 0 * 64 + 4 * 8 + 0 = 32, a blank. The
            // loop's own increment passes the backslash, the 3 added here the digits.
            c = static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        }
        // Keeps one byte free for the terminator. A path that does not fit fails as a whole, since
        // a shortened one would name another place.
        if (n + 1 >= out_size)
            return false;
        out[n++] = c;
    }
    out[n] = '\0';
    return n > 0;
}

// The mountinfo's text, bounded: a mount beyond it is not found.
char mountinfo_text[1 << 18];

bool read_mountinfo()
{
    const UniqueFd fd(open_retrying(AT_FDCWD, "/proc/self/mountinfo", O_RDONLY | O_CLOEXEC, 0));
    if (!fd.is_open())
        return false;
    // One byte less than the buffer is asked for, so that the terminator below always has room.
    const ReadResult got = read_full(fd.get(), mountinfo_text, sizeof mountinfo_text - 1);
    mountinfo_text[got.count] = '\0';
    return got.count > 0;
}

// The `index`th (from 0) of the numbers in `text` that blanks separate.
bool number_at(const char* text, int index, std::uint64_t* value)
{
    const char* at = text;
    for (int k = 0;; ++k) {
        while (*at == ' ')
            ++at;
        // The end of the text or a line feed also stops here, so too few numbers give false and
        // leave `value` untouched. With "5 0 40", index 2 gives 40 and index 3 fails.
        if (*at < '0' || *at > '9')
            return false;
        std::uint64_t n = 0;
        while (*at >= '0' && *at <= '9')
            n = n * 10 + static_cast<std::uint64_t>(*at++ - '0');
        if (k == index) {
            *value = n;
            return true;
        }
    }
}

} // namespace

bool is_block_device(const char* path)
{
    struct stat st;
    return fstatat_retrying(AT_FDCWD, path, &st, 0) == 0 && S_ISBLK(st.st_mode);
}

BlockDevice open_block_device(const char* path, DeviceUse use)
{
    BlockDevice device{0, UniqueFd()};
    // Looked at before opening, because merely opening another kind of node can block or have
    // effects of its own.
    if (!is_block_device(path)) {
        device.error = ENOTBLK;
        return device;
    }
    device.fd.reset(open_retrying(AT_FDCWD, path, flags_of(use), 0));
    if (!device.fd.is_open()) {
        device.error = errno;
        return device;
    }
    struct stat st;
    // The path may name something else by the time it is opened, so the descriptor itself is
    // checked as well. Closing it keeps the rule that an error comes with no open device.
    if (fstat(device.fd.get(), &st) != 0 || !S_ISBLK(st.st_mode)) {
        device.error = ENOTBLK; // replaced since the look
        device.fd.reset();
    }
    return device;
}

DeviceFacts device_facts(int fd)
{
    DeviceFacts facts{0, 0, false};
    std::uint64_t bytes = 0;
    int read_only = 0;
    facts.error = ioctl_retrying(fd, BLKGETSIZE64, &bytes);
    // The second request runs only after the first succeeded, so that it cannot overwrite the
    // first one's errno.
    if (facts.error == 0)
        facts.error = ioctl_retrying(fd, BLKROGET, &read_only);
    facts.bytes = bytes;
    facts.is_read_only = read_only != 0;
    return facts;
}

int drop_device_buffers(int fd)
{
    const int error = ioctl_retrying(fd, BLKFLSBUF, nullptr);
    // Only a lack of permission leads to the fallback; other errors, such as a failing device, go
    // to the caller.
    if (error == EACCES || error == EPERM)
        return drop_cached_pages(fd);
    return error;
}

int drop_cached_pages(int fd)
{
    // The sync must come first: DONTNEED leaves dirty pages in the cache, and later reads would be
    // served from them.
    if (const int error = fsync_retrying(fd); error != 0)
        return error;
    // posix_fadvise returns the error number itself and does not set errno.
    return posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

int bytes_written_to(int fd, std::uint64_t* bytes)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return errno;
    char path[64];
    // st_rdev is the device the node stands for; st_dev would be the file system that holds the
    // node.
    std::snprintf(path, sizeof path, "/sys/dev/block/%u:%u/stat", major(st.st_rdev), minor(st.st_rdev));
    const UniqueFd stat_fd(open_retrying(AT_FDCWD, path, O_RDONLY | O_CLOEXEC, 0));
    if (!stat_fd.is_open())
        return errno;
    char text[512];
    const ReadResult got = read_full(stat_fd.get(), text, sizeof text - 1);
    if (got.error != 0)
        return got.error;
    text[got.count] = '\0';
    std::uint64_t sectors = 0;
    // Index 6 is the seventh number, the sectors written. The kernel counts them in units of 512
    // bytes whatever the device's own sector size, so 8 sectors are 4096 bytes.
    if (!number_at(text, 6, &sectors))
        return EINVAL;
    *bytes = sectors * 512;
    return 0;
}

bool mount_point_in(const char* mountinfo, unsigned major, unsigned minor, char* out, std::size_t out_size)
{
    char wanted[32];
    const int wanted_length = std::snprintf(wanted, sizeof wanted, "%u:%u", major, minor);
    const char* at = mountinfo;
    const char* line = nullptr;
    std::size_t length = 0;
    while (next_line(at, &line, &length)) {
        const char* field = nullptr;
        std::size_t field_length = 0;
        // The lengths are compared first, so that 8:1 does not match the beginning of 8:16.
        if (!field_of(line, length, 2, &field, &field_length) || field_length != static_cast<std::size_t>(wanted_length) ||
            std::memcmp(field, wanted, field_length) != 0)
            continue;
        // The first line of the device decides: when its mount point does not fit, later lines are
        // not tried.
        if (field_of(line, length, 4, &field, &field_length))
            return unescape(field, field_length, out, out_size);
    }
    return false;
}

bool mount_point_of(const char* path, char* out, std::size_t out_size)
{
    struct stat st;
    if (fstatat_retrying(AT_FDCWD, path, &st, 0) != 0 || !S_ISBLK(st.st_mode) || !read_mountinfo())
        return false;
    return mount_point_in(mountinfo_text, major(st.st_rdev), minor(st.st_rdev), out, out_size);
}

bool node_group_name(const char* path, char* out, std::size_t out_size)
{
    struct stat st;
    if (fstatat_retrying(AT_FDCWD, path, &st, 0) != 0)
        return false;
    group entry{};
    group* found = nullptr;
    // The entry's strings lie in this buffer, so the name is copied to `out` before the function
    // returns.
    char buffer[4096];
    int error;
    do {
        error = getgrgid_r(st.st_gid, &entry, buffer, sizeof buffer, &found);
    } while (error == EINTR);
    // A group id without an entry is no error to getgrgid_r: it returns 0 and leaves `found` null.
    if (error != 0 || found == nullptr)
        return false;
    const int length = std::snprintf(out, out_size, "%s", found->gr_name);
    // snprintf returns the length the whole name needs, so a name cut short is told from one that
    // fits and refused.
    return length > 0 && static_cast<std::size_t>(length) < out_size;
}

} // namespace os
