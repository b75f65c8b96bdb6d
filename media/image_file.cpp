/*
 * Judges FAT diskette images and devices, and makes or relabels images by running mtools. Reading
 * goes one way: a path is opened as a block device or a regular file, its boot sector and root are
 * read, then its FAT, and the result is an ImageSpace with the free room, serial, label and any
 * damage found. The readers share static buffers, so a result that points into one must be used
 * before the next read. A new image is built under a temporary name and gets its real name only
 * once it is formatted and synced.
 */
#include "media/image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "os/ascii_case.h"
#include "os/block_device.h"
#include "os/directories.h"
#include "os/file_io.h"
#include "os/temp_files.h"
#include "os/paths.h"
#include "media/fat_directory.h"
#include "media/mtools.h"
#include "media/volume_serials.h"

namespace media {

namespace {

// Static storage refilled for each further FAT copy, so find_damage cannot run twice at once.
unsigned char other_fat[kMaxFatBytesUsed]; // one of the copies beside the first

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

// What keeps the image's FAT (`fat`, its first copy) from being trusted
// with a write: a copy that differs, a root entry's chain (of `root`, read)
// that is not its own.
FatDamage find_damage(int fd, const VolumeRoot& root, const unsigned char* fat, int* error)
{
    const FatLayout& layout = root.layout;
    // Copies lie a whole FAT apart, however few of its bytes are in use: with 9 sectors of 512
    // bytes, copy 1 starts 4608 bytes after copy 0.
    const std::uint64_t fat_stride = static_cast<std::uint64_t>(layout.sectors_per_fat) * layout.bytes_per_sector;
    // Copy 0 is `fat` itself, so a volume with one FAT skips the loop and leaves `*error`
    // untouched; the caller must set it to 0 beforehand.
    for (std::uint32_t k = 1; k < layout.fat_count; ++k) {
        const os::ReadResult got = os::read_at(fd, other_fat, layout.fat_bytes_used,
                                               layout.first_fat_offset + k * fat_stride);
        if ((*error = got.error) != 0)
            return FatDamage{};
        // A copy cut short by the end of the medium counts as differing, and its length is tested
        // first so that stale buffer bytes are not compared.
        if (got.count < layout.fat_bytes_used || !fats_agree(layout, fat, other_fat))
            return FatDamage{FatDamage::fats_differ, "", "", 0};
    }
    return check_root_chains(layout, fat, root.root, root.root_bytes);
}

} // namespace

// Damage does not change the status: a damaged volume still comes back ok with its room counted,
// so a caller that means to write must look at `damage` as well.
ImageSpace read_fat_space(int fd, std::uint64_t medium_bytes)
{
    const VolumeRoot root = read_volume_root(fd);
    if (root.error != 0)
        return space_failed(root.error);
    if (root.fault != BootSectorFault::none)
        return space_not_image(root.fault);
    const FatLayout& layout = root.layout;
    // A medium smaller than its boot sector claims is no image, yet no boot sector field is at
    // fault, so the fault is none; image_choice.cpp words that pair as "shorter than its file
    // system". With 2880 sectors of 512 bytes, anything under 1474560 bytes ends here.
    if (medium_bytes < static_cast<std::uint64_t>(layout.total_sectors) * layout.bytes_per_sector)
        return space_not_image(BootSectorFault::none);
    const FirstFat fat = read_first_fat(fd, layout);
    if (fat.error != 0)
        return space_failed(fat.error);
    const std::int64_t free_clusters = count_free_clusters(layout, fat.bytes, fat.count);
    if (free_clusters < 0)
        return space_not_image(BootSectorFault::none);
    int error = 0;
    const FatDamage damage = find_damage(fd, root, fat.bytes, &error);
    // Tested before `damage` is used, since a failed read returns an empty FatDamage.
    if (error != 0)
        return space_failed(error);
    ImageSpace space{};
    space.status = ImageSpace::ok;
    space.damage = damage;
    space.free_clusters = static_cast<std::uint64_t>(free_clusters);
    space.cluster_bytes = layout.cluster_bytes;
    space.has_serial = layout.has_serial;
    space.serial = layout.serial;
    // The division drops a partial entry at the end of a short read.
    const std::size_t root_count = root.root_bytes / kDirEntryBytes;
    space.free_entries = static_cast<std::uint64_t>(count_free_entries(root.root, root_count));
    space.has_label = find_volume_label(root.root, root_count, space.label);
    return space;
}

namespace {

bool ends_with_ignoring_case(const char* text, const char* tail)
{
    const std::size_t n = std::strlen(text);
    const std::size_t m = std::strlen(tail);
    // The length test comes first, because a shorter text would put the pointer before its start.
    // For "a.img" and ".img" the comparison starts at index 1.
    return n >= m && os::equal_ignoring_case(text + n - m, tail);
}

void say(char* message, std::size_t message_size, const char* what, int error)
{
    std::snprintf(message, message_size, "%s: %s", what, std::strerror(error));
}

// mformat on the image file at `path`, sized already; mformat's own serial
// comes from the clock, so images made within one second would share it.
bool format_image(const char* path, const DisketteGeometry& g, const NewImage& image, char* message,
                  std::size_t message_size)
{
    char tracks[16], heads[16], sectors[16], serial[16];
    std::snprintf(tracks, sizeof tracks, "%u", g.tracks);
    std::snprintf(heads, sizeof heads, "%u", g.heads);
    std::snprintf(sectors, sizeof sectors, "%u", g.sectors_per_track);
    // Padded to eight hex digits: 0x1a2b becomes "00001a2b".
    std::snprintf(serial, sizeof serial, "%08x", image.serial);
    const char* argv[16] = {"mformat", "-i", path, "-t", tracks, "-h", heads, "-s", sectors};
    // Must equal the number of arguments listed above, as the optional ones are appended from
    // here. With serial, label, "::" and the null, 15 of the 16 slots are used.
    int argc = 9;
    if (image.has_serial) {
        argv[argc++] = "-N";
        argv[argc++] = serial;
    }
    if (image.label[0] != '\0') {
        argv[argc++] = "-v";
        argv[argc++] = image.label;
    }
    argv[argc++] = "::";
    argv[argc] = nullptr;
    return run_mtool(argv, message, message_size);
}

} // namespace

// Goes by the ending alone, in either case; the file is not opened.
bool is_image_name(const char* path)
{
    return ends_with_ignoring_case(path, ".img") || ends_with_ignoring_case(path, ".ima");
}

FatMediumFile open_fat_medium(const char* path)
{
    FatMediumFile file{0, os::UniqueFd(), 0};
    if (os::is_block_device(path)) {
        os::BlockDevice device = os::open_block_device(path, os::DeviceUse::read);
        // The facts are asked for only when the device opened; otherwise its open error is the one
        // reported.
        const os::DeviceFacts facts = device.error == 0 ? os::device_facts(device.fd.get()) : os::DeviceFacts{};
        file.error = device.error != 0 ? device.error : facts.error;
        file.fd = std::move(device.fd);
        file.bytes = facts.bytes;
    } else {
        os::SourceFile image = os::open_source(path);
        const bool is_regular = image.fd.is_open() && image.info.kind == os::FileKind::regular;
        file.error = image.error != 0 ? image.error
                     : !is_regular    ? (image.info.kind == os::FileKind::directory ? EISDIR : EINVAL)
                                      : 0;
        file.fd = std::move(image.fd);
        file.bytes = image.info.stamp.size;
    }
    // An error always comes with a closed descriptor, so callers need to test only `error`.
    if (file.error != 0)
        file.fd.reset();
    return file;
}

ImageSpace read_image_space(const char* path)
{
    const FatMediumFile medium = open_fat_medium(path);
    return medium.error != 0 ? space_failed(medium.error) : read_fat_space(medium.fd.get(), medium.bytes);
}

ImageRootBytes read_image_root(const char* path)
{
    // Gives callers a valid pointer, with a count of 0, even when the medium could not be opened.
    static const unsigned char no_root[kDirEntryBytes] = {};
    const FatMediumFile medium = open_fat_medium(path);
    if (medium.error != 0)
        return ImageRootBytes{medium.error, no_root, 0};
    const VolumeRoot read = read_volume_root(medium.fd.get());
    if (read.error != 0 || read.fault != BootSectorFault::none)
        return ImageRootBytes{read.error != 0 ? read.error : EINVAL, read.root, 0};
    return ImageRootBytes{0, read.root, read.root_bytes / kDirEntryBytes};
}

bool make_image(const char* path, const DisketteGeometry& g, const char* label, char* message,
                std::size_t message_size)
{
    NewImage image{label != nullptr ? label : "", false, 0};
    image.has_serial = new_volume_serial(&image.serial) == 0; // without one, mformat's own
    return make_new_image(path, g, image, message, message_size);
}

// On failure `message` holds the reason, and the temporary name is discarded whatever the outcome.
bool make_new_image(const char* path, const DisketteGeometry& g, const NewImage& image, char* message,
                    std::size_t message_size)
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
    // Widened before multiplying, so the product is 64-bit: 80 tracks, 2 heads and 18 sectors give
    // 1474560 bytes.
    const std::uint64_t bytes = static_cast<std::uint64_t>(g.tracks) * g.heads * g.sectors_per_track * 512;
    int error = os::merge_path(temp_path, sizeof temp_path, dir, temp.name) ? 0 : ENAMETOOLONG;
    if (error == 0)
        error = os::set_file_size(temp.fd.get(), bytes);
    bool is_made = error == 0;
    if (!is_made)
        say(message, message_size, "cannot be created", error);
    // format_image fills `message` itself when it fails, so nothing is added here.
    if (is_made)
        is_made = format_image(temp_path, g, image, message, message_size);
    // The contents are synced before the name appears, then the directory that holds the name; the
    // first step to fail stops the chain and leaves its errno in `error`.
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

// Works on the image in place, without a temporary copy. An empty label removes the present one,
// and the serial is written in both cases.
bool relabel_image(const char* path, const char* label, std::uint32_t serial, char* message,
                   std::size_t message_size)
{
    char serial_arg[16];
    std::snprintf(serial_arg, sizeof serial_arg, "%08x", serial);
    // Room for the "::" drive prefix in front of the label; snprintf cuts off whatever exceeds it.
    char label_arg[4 + kLabelBytes];
    std::snprintf(label_arg, sizeof label_arg, "::%s", label);
    const char* const with_label[] = {"mlabel", "-N", serial_arg, "-i", path, label_arg, nullptr};
    const char* const without[] = {"mlabel", "-c", "-N", serial_arg, "-i", path, "::", nullptr};
    return run_mtool(label[0] != '\0' ? with_label : without, message, message_size);
}

} // namespace media
