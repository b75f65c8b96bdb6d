#include "media/image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os/ascii_case.h"
#include "os/directories.h"
#include "os/file_io.h"
#include "os/temp_files.h"
#include "os/paths.h"
#include "os/random.h"
#include "media/mtools.h"

namespace media {

namespace {

unsigned char fat_bytes[kMaxFatBytesUsed]; // the first FAT of the image being read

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

// Reads the root directory a piece at a time, up to its first free entry.
// 0 and the answer, or the errno of a read.
int find_free_entry(int fd, const FatLayout& layout, bool* has_free)
{
    static unsigned char piece[64 * kDirEntryBytes];
    const std::uint64_t root_bytes = static_cast<std::uint64_t>(layout.root_entries) * kDirEntryBytes;
    *has_free = false;
    for (std::uint64_t at = 0; at < root_bytes && !*has_free; at += sizeof piece) {
        const std::uint64_t left = root_bytes - at;
        const std::size_t want = left < sizeof piece ? static_cast<std::size_t>(left) : sizeof piece;
        const os::ReadResult got = os::read_at(fd, piece, want, layout.root_offset + at);
        if (got.error != 0)
            return got.error;
        *has_free = has_free_entry(piece, got.count);
        if (got.count < want)
            break;
    }
    return 0;
}

ImageSpace read_open_image(int fd)
{
    const os::PathInfo info = os::stat_file(fd);
    if (info.error != 0)
        return space_failed(info.error);
    if (info.kind != os::FileKind::regular)
        return space_failed(info.kind == os::FileKind::directory ? EISDIR : EINVAL);
    unsigned char boot[kBootSectorBytes];
    const os::ReadResult got = os::read_at(fd, boot, sizeof boot, 0);
    if (got.error != 0)
        return space_failed(got.error);
    const BootSector sector = read_boot_sector(boot, got.count);
    if (sector.fault != BootSectorFault::none)
        return space_not_image(sector.fault);
    const FatLayout& layout = sector.layout;
    if (info.stamp.size < static_cast<std::uint64_t>(layout.total_sectors) * layout.bytes_per_sector)
        return space_not_image(BootSectorFault::none);
    const os::ReadResult fat = os::read_at(fd, fat_bytes, layout.fat_bytes_used, layout.first_fat_offset);
    if (fat.error != 0)
        return space_failed(fat.error);
    const std::int64_t free_clusters = count_free_clusters(layout, fat_bytes, fat.count);
    if (free_clusters < 0)
        return space_not_image(BootSectorFault::none);
    ImageSpace space{};
    if (const int error = find_free_entry(fd, layout, &space.has_free_entry); error != 0)
        return space_failed(error);
    space.status = ImageSpace::ok;
    space.free_clusters = static_cast<std::uint64_t>(free_clusters);
    space.cluster_bytes = layout.cluster_bytes;
    space.serial = layout.serial;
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

} // namespace

bool is_image_name(const char* path)
{
    return ends_with_ignoring_case(path, ".img") || ends_with_ignoring_case(path, ".ima");
}

ImageSpace read_image_space(const char* path)
{
    const os::SourceFile image = os::open_source(path);
    if (image.error != 0)
        return space_failed(image.error);
    if (!image.fd.is_open())
        return space_failed(image.info.kind == os::FileKind::directory ? EISDIR : EINVAL);
    return read_open_image(image.fd.get());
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
    const int dir_fd = opened.fd.get();
    os::TempFile temp = os::create_temp_file(dir_fd, 0666);
    if (temp.error != 0) {
        say(message, message_size, "cannot be created", temp.error);
        return false;
    }
    char temp_path[os::kPathBytes];
    const std::uint64_t bytes = static_cast<std::uint64_t>(g.tracks) * g.heads * g.sectors_per_track * 512;
    int error = os::merge_path(temp_path, sizeof temp_path, dir, temp.name) ? 0 : ENAMETOOLONG;
    if (error == 0)
        error = os::set_file_size(temp.fd.get(), bytes);
    bool is_made = error == 0;
    if (!is_made)
        say(message, message_size, "cannot be created", error);
    if (is_made) {
        char tracks[16], heads[16], sectors[16];
        std::snprintf(tracks, sizeof tracks, "%u", g.tracks);
        std::snprintf(heads, sizeof heads, "%u", g.heads);
        std::snprintf(sectors, sizeof sectors, "%u", g.sectors_per_track);
        // mformat's own serial comes from the clock: images made within one
        // second would share it, and the serial tells one diskette from another.
        std::uint32_t serial = 0;
        char serial_text[16] = "";
        if (os::random_u32(&serial) == 0)
            std::snprintf(serial_text, sizeof serial_text, "%08x", serial);
        const char* const with_serial[] = {"mformat", "-i", temp_path, "-t", tracks, "-h", heads, "-s", sectors,
                                           "-N", serial_text, "::", nullptr};
        const char* const without[] = {"mformat", "-i", temp_path, "-t", tracks, "-h", heads, "-s", sectors, "::",
                                       nullptr};
        is_made = run_mtool(serial_text[0] != '\0' ? with_serial : without, message, message_size);
    }
    if (is_made && ((error = os::sync_file(temp.fd.get())) != 0 ||
                    (error = os::link_new_name(dir_fd, temp.name, name)) != 0 ||
                    (error = os::sync_directory(dir_fd)) != 0)) {
        say(message, message_size, "cannot be created", error);
        is_made = false;
    }
    temp.fd.reset();
    const int left = os::discard_temp_file(dir_fd, temp.name);
    static_cast<void>(left); // the name holds the image now, or the creation failed anyway
    return is_made;
}

} // namespace media
