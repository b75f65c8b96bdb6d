// The FAT12/FAT16 file system of a diskette image, read from its bytes: the
// boot sector's layout, the free clusters of the first FAT, and the standard
// geometries a fresh image is formatted with. No system calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace media {

enum class FatType { fat12, fat16 };

// What the boot sector says, and what follows from it.
struct FatLayout {
    FatType type;
    std::uint32_t bytes_per_sector;
    std::uint32_t sectors_per_cluster;
    std::uint32_t reserved_sectors; // before the first FAT
    std::uint32_t fat_count;
    std::uint32_t root_entries;     // the root directory's capacity in 32-byte entries
    std::uint32_t total_sectors;
    std::uint32_t sectors_per_fat;
    std::uint32_t data_clusters;    // clusters 2 .. data_clusters + 1
    std::uint32_t cluster_bytes;
    std::uint64_t first_fat_offset; // bytes from the start of the image
    std::uint32_t fat_bytes_used;   // bytes of the first FAT holding entries 0 .. data_clusters + 1
    std::uint64_t root_offset;      // bytes from the start of the image to the root directory
    bool has_serial;                // an extended boot record (signature 0x29)
    std::uint32_t serial;           // its volume serial number, 0 without one
};

enum class BootSectorFault {
    none,
    short_sector, // fewer than kBootSectorBytes given
    jump,
    bytes_per_sector,
    sectors_per_cluster,
    reserved_sectors,
    fat_count,
    root_entries,
    total_sectors, // none given, or too few for the system areas and one cluster
    fat_size,      // none (FAT32's mark) or too small for the clusters
    too_many_clusters, // 65525 and more: FAT32, not a diskette
    fat32,         // FAT32's boot sector: no root entries, no 16-bit FAT size, a 32-bit one
};

constexpr std::size_t kBootSectorBytes = 512;
// The largest first FAT a FAT16 volume uses: entries 0 .. 65524, two bytes each.
constexpr std::size_t kMaxFatBytesUsed = 65526 * 2;

struct BootSector {
    BootSectorFault fault;
    FatLayout layout; // meaningful when fault is none
};

// Checks the first kBootSectorBytes of `bytes` (count bytes available). The
// FAT type follows from the cluster count: below 4085 FAT12, below 65525
// FAT16, else refused.
BootSector read_boot_sector(const unsigned char* bytes, std::size_t count);

// A short phrase for an invalid-image message: "no jump instruction" ...
const char* boot_sector_fault_text(BootSectorFault fault);

// The FAT's entry for `cluster` (FAT12's 12 bits or FAT16's 16), from the
// FAT's bytes, which must hold it.
std::uint32_t fat_entry(const FatLayout& layout, const unsigned char* fat, std::uint32_t cluster);

// Whether a FAT entry's value ends its chain.
inline bool is_chain_end(const FatLayout& layout, std::uint32_t value)
{
    return value >= (layout.type == FatType::fat12 ? 0xFF8u : 0xFFF8u);
}

// Entries equal to 0 among clusters 2 .. data_clusters + 1 of the first FAT,
// whose first `count` bytes are given. -1 when count < fat_bytes_used.
std::int64_t count_free_clusters(const FatLayout& layout, const unsigned char* fat, std::size_t count);

constexpr std::size_t kDirEntryBytes = 32;

// A standard diskette format: the geometry of a fresh image, and the data
// clusters that image has (the units that parse_disk_format gives its name).
struct DisketteGeometry {
    const char* name; // "160K" ... "2.88M"
    std::uint32_t tracks;
    std::uint32_t heads;
    std::uint32_t sectors_per_track; // of 512 bytes
    std::uint32_t data_clusters;
    std::uint32_t cluster_bytes;
    std::uint32_t root_entries;
};

// The geometry of the format named as ZEB_FORMAT_x names it (letters in
// either case); false for any other text, UNITSxBYTES included.
bool standard_geometry(const char* format_name, DisketteGeometry* out);

// The standard formats in increasing size. Tracks, heads and sectors as the
// formats have them; the data clusters, cluster size and root entries are
// what a fresh image of them then holds. 1.68M is DMF's geometry with the
// clusters and root that mformat gives it (DMF's own 2048-byte clusters and
// 16 root entries would hold 16 files).
inline constexpr DisketteGeometry kStandardGeometries[] = {
    {"160K", 40, 1, 8, 313, 512, 64},      {"180K", 40, 1, 9, 351, 512, 64},
    {"320K", 40, 2, 8, 315, 1024, 112},    {"360K", 40, 2, 9, 354, 1024, 112},
    {"720K", 80, 2, 9, 713, 1024, 112},    {"1.2M", 80, 2, 15, 2371, 512, 224},
    {"1.44M", 80, 2, 18, 2847, 512, 224},  {"1.68M", 80, 2, 21, 3325, 512, 224},
    {"2.88M", 80, 2, 36, 2863, 1024, 240},
};
inline constexpr int kStandardGeometryCount = sizeof kStandardGeometries / sizeof kStandardGeometries[0];

// The standard formats' names as a message lists them: ", " between them,
// " or " before the last, and `last` (when not null) after them as the last.
// For constants only: a list that outgrows `text` fails to compile there.
struct FormatNameList {
    char text[96];
};

constexpr FormatNameList list_standard_formats(const char* last)
{
    FormatNameList list{};
    std::size_t at = 0;
    const auto put = [&list, &at](const char* word) {
        while (*word != '\0')
            list.text[at++] = *word++;
    };
    const int named = kStandardGeometryCount + (last != nullptr ? 1 : 0);
    for (int i = 0; i < named; ++i) {
        if (i > 0)
            put(i == named - 1 ? " or " : ", ");
        put(i < kStandardGeometryCount ? kStandardGeometries[i].name : last);
    }
    list.text[at] = '\0';
    return list;
}

} // namespace media
