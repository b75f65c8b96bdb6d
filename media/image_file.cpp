#include "media/image_file.h"

#include <cerrno>
#include <cstdio> // renameat2
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/ascii_case.h"
#include "os/file_search.h"
#include "os/file_io.h"
#include "os/paths.h"
#include "media/mtools.h"
#include "os/retrying.h"

namespace media {

namespace {

unsigned char fat_bytes[kMaxFatBytesUsed]; // the first FAT of the image being read

// `count` bytes at `offset`, or fewer at the end of the file; -1 on error.
std::int64_t read_at(int fd, unsigned char* into, std::size_t count, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(fd, into + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

ImageSpace space_failed(int error)
{
    ImageSpace space{};
    space.status = ImageSpace::failed;
    space.error = error;
    return space;
}

ImageSpace space_not_image(BootSectorFault fault)
{
    ImageSpace space{};
    space.status = ImageSpace::not_image;
    space.fault = fault;
    return space;
}

ImageSpace read_open_image(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return space_failed(errno);
    if (!S_ISREG(st.st_mode))
        return space_failed(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    unsigned char boot[kBootSectorBytes];
    const std::int64_t got = read_at(fd, boot, sizeof boot, 0);
    if (got < 0)
        return space_failed(errno);
    const BootSector sector = read_boot_sector(boot, static_cast<std::size_t>(got));
    if (sector.fault != BootSectorFault::none)
        return space_not_image(sector.fault);
    const FatLayout& layout = sector.layout;
    if (static_cast<std::uint64_t>(st.st_size) < static_cast<std::uint64_t>(layout.total_sectors) * layout.bytes_per_sector)
        return space_not_image(BootSectorFault::none);
    const std::int64_t fat = read_at(fd, fat_bytes, layout.fat_bytes_used, layout.first_fat_offset);
    if (fat < 0)
        return space_failed(errno);
    const std::int64_t free_clusters = count_free_clusters(layout, fat_bytes, static_cast<std::size_t>(fat));
    if (free_clusters < 0)
        return space_not_image(BootSectorFault::none);
    ImageSpace space{};
    space.status = ImageSpace::ok;
    space.free_clusters = static_cast<std::uint64_t>(free_clusters);
    space.cluster_bytes = layout.cluster_bytes;
    return space;
}

bool ends_with_ignoring_case(const char* text, const char* tail)
{
    const std::size_t n = std::strlen(text);
    const std::size_t m = std::strlen(tail);
    return n >= m && os::equal_ignoring_case(text + n - m, tail);
}

void say(char* message, std::size_t message_size, const char* what, int error)
{
    std::snprintf(message, message_size, "%s: %s", what, std::strerror(error));
}

// The formatted temporary file `temp` in `dir_fd` takes the name `name`
// unless something stands there by now; by a hard link where the file
// system cannot rename without replacing.
int link_new(int dir_fd, const char* temp, const char* name)
{
    if (renameat2(dir_fd, temp, dir_fd, name, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    return linkat(dir_fd, temp, dir_fd, name, 0) == 0 ? 0 : errno;
}

} // namespace

bool is_image_name(const char* path)
{
    return ends_with_ignoring_case(path, ".img") || ends_with_ignoring_case(path, ".ima");
}

ImageSpace read_image_space(const char* path)
{
    const int fd = os::open_retrying(AT_FDCWD, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (fd < 0)
        return space_failed(errno);
    const ImageSpace space = read_open_image(fd);
    close(fd); // only read: nothing to lose
    return space;
}

bool make_image(const char* path, const DisketteGeometry& g, char* message, std::size_t message_size)
{
    char dir[os::kPathBytes];
    char name[os::kNameBytes];
    os::split_path(path, dir, name);
    const os::DirFile opened = os::open_directory(dir[0] == '\0' ? "." : dir);
    if (opened.error != 0) {
        say(message, message_size, "its directory cannot be opened", opened.error);
        return false;
    }
    const os::TempFile temp = os::create_temp_file(opened.fd, 0666);
    if (temp.error != 0) {
        say(message, message_size, "cannot be created", temp.error);
        os::close_directory(opened.fd);
        return false;
    }
    char temp_path[os::kPathBytes];
    const std::uint64_t bytes = static_cast<std::uint64_t>(g.tracks) * g.heads * g.sectors_per_track * 512;
    bool is_made = os::merge_path(temp_path, sizeof temp_path, dir, temp.name);
    if (!is_made)
        say(message, message_size, "cannot be created", ENAMETOOLONG);
    if (is_made && ftruncate(temp.fd, static_cast<off_t>(bytes)) != 0) {
        say(message, message_size, "cannot be created", errno);
        is_made = false;
    }
    if (is_made) {
        char tracks[16], heads[16], sectors[16];
        std::snprintf(tracks, sizeof tracks, "%u", g.tracks);
        std::snprintf(heads, sizeof heads, "%u", g.heads);
        std::snprintf(sectors, sizeof sectors, "%u", g.sectors_per_track);
        const char* const argv[] = {"mformat", "-i", temp_path, "-t", tracks, "-h", heads, "-s", sectors, "::",
                                    nullptr};
        is_made = media::run_mtool(argv, message, message_size);
    }
    int error = 0;
    if (is_made && ((error = os::sync_file(temp.fd)) != 0 || (error = link_new(opened.fd, temp.name, name)) != 0 ||
                    (error = os::sync_directory(opened.fd)) != 0)) {
        say(message, message_size, "cannot be created", error);
        is_made = false;
    }
    close(temp.fd);
    const int left = os::discard_temp_file(opened.fd, -1, temp.name);
    static_cast<void>(left); // the name holds the image now, or the creation failed anyway
    os::close_directory(opened.fd);
    return is_made;
}

} // namespace media
