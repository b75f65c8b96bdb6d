/*
 * Turns raw bytes of a FAT12 or FAT16 volume into numbers the callers can work with, holding no
 * state and doing no I/O. A boot sector is checked and decoded first, and the layout that comes
 * out of it drives everything done with the FAT afterwards: its type picks the entry width and its
 * cluster count bounds the walk. A layout from a refused sector may be only partly filled, so the
 * fault has to be looked at before the layout is used. The lookup of standard formats stands apart
 * and needs no image.
 */
#include "media/fat_image.h"

#include "os/ascii_case.h"

namespace media {

namespace {

// Put together byte by byte, low byte first, so neither the host's byte order nor the alignment of
// `p` matters.
std::uint32_t le16(const unsigned char* p) { return p[0] | static_cast<std::uint32_t>(p[1]) << 8; }

std::uint32_t le32(const unsigned char* p)
{
    return le16(p) | static_cast<std::uint32_t>(le16(p + 2)) << 16;
}

// v & (v - 1) clears the lowest set bit, which leaves 0 only for a single bit; 0 itself is ruled
// out first.
bool is_power_of_two(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Bytes of a FAT that holds entries 0 .. clusters + 1.
std::uint64_t fat_bytes_for(FatType type, std::uint64_t clusters)
{
    // Entries 0 and 1 stand for no cluster but take room. 2847 clusters in FAT12 give 2849 entries
    // and 4274 bytes; rounding up keeps the second byte that fat_entry reads for a last, even
    // entry.
    const std::uint64_t entries = clusters + 2;
    return type == FatType::fat12 ? (entries * 3 + 1) / 2 : entries * 2;
}

} // namespace

BootSector read_boot_sector(const unsigned char* b, std::size_t count)
{
    BootSector result{};
    auto refuse = [&result](BootSectorFault fault) {
        result.fault = fault;
        return result;
    };
    // Comes before any access to `b`, since the fields below are read at fixed offsets.
    if (count < kBootSectorBytes)
        return refuse(BootSectorFault::short_sector);
    if (!((b[0] == 0xEB && b[2] == 0x90) || b[0] == 0xE9))
        return refuse(BootSectorFault::jump);

    FatLayout& l = result.layout;
    l.bytes_per_sector = le16(b + 11);
    l.sectors_per_cluster = b[13];
    l.reserved_sectors = le16(b + 14);
    l.fat_count = b[16];
    l.root_entries = le16(b + 17);
    // The 16-bit count is 0 when the 32-bit one at offset 32 is in use.
    l.total_sectors = le16(b + 19) != 0 ? le16(b + 19) : le32(b + 32);
    l.sectors_per_fat = le16(b + 22);

    // This check and the next also keep zero out of the divisions below.
    if (!is_power_of_two(l.bytes_per_sector) || l.bytes_per_sector < 512 || l.bytes_per_sector > 4096)
        return refuse(BootSectorFault::bytes_per_sector);
    if (!is_power_of_two(l.sectors_per_cluster))
        return refuse(BootSectorFault::sectors_per_cluster);
    if (l.reserved_sectors < 1)
        return refuse(BootSectorFault::reserved_sectors);
    if (l.fat_count < 1)
        return refuse(BootSectorFault::fat_count);
    // Must precede the two checks after it, which would otherwise report a FAT32 volume as lacking
    // a root or a FAT.
    if (l.root_entries == 0 && l.sectors_per_fat == 0 && le32(b + 36) != 0)
        return refuse(BootSectorFault::fat32);
    if (l.root_entries < 1)
        return refuse(BootSectorFault::root_entries);
    if (l.sectors_per_fat < 1)
        return refuse(BootSectorFault::fat_size);

    // Rounded up to whole sectors: 224 entries are 7168 bytes, 14 sectors of 512.
    const std::uint64_t root_sectors =
        (static_cast<std::uint64_t>(l.root_entries) * 32 + l.bytes_per_sector - 1) / l.bytes_per_sector;
    const std::uint64_t system_sectors =
        l.reserved_sectors + static_cast<std::uint64_t>(l.fat_count) * l.sectors_per_fat + root_sectors;
    // Guarantees one cluster at least and keeps the unsigned subtraction below from wrapping; a
    // total of 0 ends here too.
    if (l.total_sectors < system_sectors + l.sectors_per_cluster)
        return refuse(BootSectorFault::total_sectors);
    // Sectors short of a whole cluster are dropped. With 2880 sectors, 1 reserved, two FATs of 9
    // and a root of 14, 2847 one-sector clusters remain, hence FAT12.
    const std::uint64_t clusters = (l.total_sectors - system_sectors) / l.sectors_per_cluster;
    if (clusters >= 65525)
        return refuse(BootSectorFault::too_many_clusters);
    l.type = clusters < 4085 ? FatType::fat12 : FatType::fat16;

    const std::uint64_t fat_bytes = fat_bytes_for(l.type, clusters);
    // The declared FAT must have room for the last cluster's entry.
    if (fat_bytes > static_cast<std::uint64_t>(l.sectors_per_fat) * l.bytes_per_sector)
        return refuse(BootSectorFault::fat_size);

    l.data_clusters = static_cast<std::uint32_t>(clusters);
    l.cluster_bytes = l.bytes_per_sector * l.sectors_per_cluster;
    l.first_fat_offset = static_cast<std::uint64_t>(l.reserved_sectors) * l.bytes_per_sector;
    l.fat_bytes_used = static_cast<std::uint32_t>(fat_bytes);
    l.root_offset =
        l.first_fat_offset + static_cast<std::uint64_t>(l.fat_count) * l.sectors_per_fat * l.bytes_per_sector;
    // The extended boot record (DOS 4 on) carries the volume serial.
    l.has_serial = b[38] == 0x29;
    l.serial = l.has_serial ? le32(b + 39) : 0;
    result.fault = BootSectorFault::none;
    return result;
}

const char* boot_sector_fault_text(BootSectorFault fault)
{
    switch (fault) {
    case BootSectorFault::none: return "a valid boot sector";
    case BootSectorFault::short_sector: return "shorter than a boot sector";
    case BootSectorFault::jump: return "no boot sector jump";
    case BootSectorFault::bytes_per_sector: return "bytes per sector not 512, 1024, 2048 or 4096";
    case BootSectorFault::sectors_per_cluster: return "sectors per cluster not a power of two";
    case BootSectorFault::reserved_sectors: return "no reserved sector";
    case BootSectorFault::fat_count: return "no FAT";
    case BootSectorFault::root_entries: return "no root directory entries";
    case BootSectorFault::total_sectors: return "too few sectors for its system areas";
    case BootSectorFault::fat_size: return "FAT size does not fit the clusters";
    case BootSectorFault::too_many_clusters: return "too many clusters for FAT12 or FAT16";
    case BootSectorFault::fat32: return "a FAT32 file system, which no diskette has";
    }
    return "invalid boot sector";
}

std::int64_t count_free_clusters(const FatLayout& layout, const unsigned char* fat, std::size_t count)
{
    // -1 keeps a FAT that was cut short apart from a full volume, which gives 0.
    if (count < layout.fat_bytes_used)
        return -1;
    std::int64_t free_clusters = 0;
    const std::uint64_t last = static_cast<std::uint64_t>(layout.data_clusters) + 1;
    for (std::uint64_t k = 2; k <= last; ++k) {
        if (fat_entry(layout, fat, static_cast<std::uint32_t>(k)) == 0)
            ++free_clusters;
    }
    return free_clusters;
}

std::uint32_t fat_entry(const FatLayout& layout, const unsigned char* fat, std::uint32_t cluster)
{
    if (layout.type == FatType::fat16)
        return le16(fat + static_cast<std::size_t>(cluster) * 2);
    // Two FAT12 entries share three bytes: cluster 2 starts at byte 3 and takes the pair's low 12
    // bits, cluster 3 starts at byte 4 and takes the high 12.
    const std::uint32_t pair = le16(fat + static_cast<std::size_t>(cluster) * 3 / 2);
    return (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
}

// `*out` is left untouched when no format matches.
bool standard_geometry(const char* format_name, DisketteGeometry* out)
{
    for (const DisketteGeometry& g : kStandardGeometries) {
        if (os::equal_ignoring_case(format_name, g.name)) {
            *out = g;
            return true;
        }
    }
    return false;
}

} // namespace media
