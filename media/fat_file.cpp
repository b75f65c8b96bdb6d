#include "media/fat_file.h"

#include <cstring>

#include "media/fat_image.h"
#include "media/fat_volume.h"
#include "os/file_io.h"

namespace media {

namespace {

FatLayout layout{};
const unsigned char* fat = nullptr; // the medium's first FAT, as read_fat_of read it
// A run of clusters that follow one another, and the host file's bytes for it.
unsigned char run_buffer[1 << 16];
unsigned char host_bytes[1 << 16];

bool is_data_cluster(std::uint32_t cluster) { return cluster >= 2 && cluster <= layout.data_clusters + 1; }

std::uint64_t cluster_offset(std::uint32_t cluster)
{
    const std::uint64_t root_bytes =
        (static_cast<std::uint64_t>(layout.root_entries) * 32 + layout.bytes_per_sector - 1) / layout.bytes_per_sector *
        layout.bytes_per_sector;
    const std::uint64_t data_offset = layout.root_offset + root_bytes;
    return data_offset + static_cast<std::uint64_t>(cluster - 2) * layout.cluster_bytes;
}

// The next `count` bytes of the host file equal `bytes`; its end after the
// last of them is checked by the caller.
ImageStatus host_part_equals(int host_fd, const unsigned char* bytes, std::size_t count)
{
    const os::ReadResult got = os::read_full(host_fd, host_bytes, count);
    if (got.error != 0)
        return image_status(ImageStatus::system, got.error);
    if (got.count != count || std::memcmp(host_bytes, bytes, count) != 0)
        return image_status(ImageStatus::differs);
    return image_status(ImageStatus::ok);
}

// `count` bytes of the image from the cluster `first` on against the host
// file's next ones.
ImageStatus run_equals(int image_fd, std::uint32_t first, std::size_t count, int host_fd, os::Sha256* hash)
{
    const os::ReadResult got = os::read_at(image_fd, run_buffer, count, cluster_offset(first));
    if (got.error != 0)
        return image_status(ImageStatus::system, got.error);
    if (got.count != count)
        return image_status(ImageStatus::differs);
    if (hash != nullptr)
        hash->update(run_buffer, count);
    return host_part_equals(host_fd, run_buffer, count);
}

// The clusters from `*cluster` on that follow one another on the image, as
// many of the `left` bytes as the run buffer takes; `*cluster` moves to the
// chain's next one. 0 for a chain that is broken or loops (each cluster is
// taken at most once: `*steps` counts them).
std::uint64_t take_run(std::uint32_t* cluster, std::uint64_t left, std::uint32_t* steps)
{
    std::uint64_t run_bytes = 0;
    while (left > run_bytes && run_bytes + layout.cluster_bytes <= sizeof run_buffer) {
        if (!is_data_cluster(*cluster) || ++*steps > layout.data_clusters)
            return 0;
        run_bytes += left - run_bytes < layout.cluster_bytes ? left - run_bytes : layout.cluster_bytes;
        const std::uint32_t next = fat_entry(layout, fat, *cluster);
        const bool goes_on = next == *cluster + 1;
        *cluster = next;
        if (!goes_on)
            break;
    }
    return run_bytes;
}

} // namespace

ImageStatus read_fat_of(int image_fd)
{
    unsigned char boot[kBootSectorBytes];
    const os::ReadResult got = os::read_at(image_fd, boot, sizeof boot, 0);
    if (got.error != 0)
        return image_status(ImageStatus::system, got.error);
    const BootSector sector = read_boot_sector(boot, got.count);
    if (sector.fault != BootSectorFault::none || sector.layout.cluster_bytes > sizeof run_buffer)
        return image_status(ImageStatus::tool, 0, "the image's boot sector cannot be read");
    layout = sector.layout;
    const FirstFat read = read_first_fat(image_fd, layout);
    if (read.error != 0)
        return image_status(ImageStatus::system, read.error);
    fat = read.bytes;
    return read.count == layout.fat_bytes_used ? image_status(ImageStatus::ok)
                                               : image_status(ImageStatus::tool, 0, "the image's FAT is cut short");
}

ImageStatus fat_file_equals(int image_fd, std::uint32_t first_cluster, std::uint64_t size, int host_fd,
                            os::Sha256* hash)
{
    std::uint32_t cluster = first_cluster;
    std::uint32_t steps = 0;
    for (std::uint64_t left = size; left > 0;) {
        const std::uint32_t run_start = cluster;
        const std::uint64_t run_bytes = take_run(&cluster, left, &steps);
        if (run_bytes == 0)
            return image_status(ImageStatus::differs);
        const ImageStatus part = run_equals(image_fd, run_start, static_cast<std::size_t>(run_bytes), host_fd, hash);
        if (part.kind != ImageStatus::ok)
            return part;
        left -= run_bytes;
    }
    if (size > 0 && !is_chain_end(layout, cluster))
        return image_status(ImageStatus::differs); // the chain goes on past the file's size
    unsigned char beyond = 0;
    const os::ReadResult end = os::read_full(host_fd, &beyond, 1);
    if (end.error != 0)
        return image_status(ImageStatus::system, end.error);
    return end.count == 0 ? image_status(ImageStatus::ok) : image_status(ImageStatus::differs);
}

} // namespace media
