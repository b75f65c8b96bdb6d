/*
 * Checks the table of diskette geometries, the reading of a boot sector and the count of free
 * clusters, all on bytes built here without an image file. The boot sector tests start from the
 * valid sector of boot_1440 and change single fields, so that each result can be put down to that
 * field. The last test packs random FATs with its own plain code and counts the zero entries as it
 * goes, which gives the reader an independent answer to match.
 */
#include "media/fat_image.h"

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "media/disk_format.h"

namespace {

// Stores the low 16 bits of v with the low byte first, as FAT does: 2880 is 0x0B40 and becomes
// 0x40, 0x0B.
void put16(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

// The boot sector of a fresh 1.44M diskette, as formatters write it.
std::vector<unsigned char> boot_1440()
{
    std::vector<unsigned char> b(512, 0);
    // A short jump, its distance and a no-op; bytes 0 and 2 are what the jump cases below spoil.
    b[0] = 0xEB, b[1] = 0x3C, b[2] = 0x90;
    // Bytes per sector, followed by one sector per cluster, one reserved sector and two FATs.
    put16(b, 11, 512);
    b[13] = 1;
    put16(b, 14, 1);
    b[16] = 2;
    // 224 root entries of 32 bytes fill 14 sectors.
    put16(b, 17, 224);
    // 2880 sectors in all, held in the 16-bit field; larger counts go to the 32-bit field at
    // offset 32.
    put16(b, 19, 2880);
    b[21] = 0xF0;
    // Nine sectors for each FAT. With the reserved sector and the root, 1 + 2 * 9 + 14 = 33
    // sectors are not data.
    put16(b, 22, 9);
    b[510] = 0x55, b[511] = 0xAA;
    return b;
}

TEST(FatImage, StandardGeometriesHaveTheFormatsUnits)
{
    for (int i = 0; i < media::kStandardGeometryCount; ++i) {
        const media::DisketteGeometry& g = media::kStandardGeometries[i];
        media::DiskFormat format{};
        // The geometry table and the format parser are separate sources for the same name, so
        // their cluster count and size must agree.
        ASSERT_TRUE(media::parse_disk_format(g.name, &format)) << g.name;
        EXPECT_EQ(format.units, g.data_clusters) << g.name;
        EXPECT_EQ(format.unit_bytes, g.cluster_bytes) << g.name;
        media::DisketteGeometry found{};
        EXPECT_TRUE(media::standard_geometry(g.name, &found));
        EXPECT_EQ(found.data_clusters, g.data_clusters);
    }
    media::DisketteGeometry found{};
    // The case of the name does not matter, but it must be a name of the table: a count of units
    // or a bare number is refused.
    EXPECT_TRUE(media::standard_geometry("1.44m", &found));
    EXPECT_FALSE(media::standard_geometry("9x512", &found));
    EXPECT_FALSE(media::standard_geometry("1440", &found));
}

// Emulators and flash floppy firmware tell a diskette's format by its
// image's size alone.
TEST(FatImage, StandardFormatsHaveTheirStandardSizes)
{
    const struct {
        const char* name;
        std::uint64_t bytes;
    } sizes[] = {{"160K", 163840},   {"180K", 184320},   {"320K", 327680},   {"360K", 368640},  {"720K", 737280},
                 {"1.2M", 1228800}, {"1.44M", 1474560}, {"1.68M", 1720320}, {"2.88M", 2949120}};
    // A geometry added to the table without its size here fails at this line.
    ASSERT_EQ(std::size(sizes), std::size_t(media::kStandardGeometryCount));
    for (const auto& s : sizes) {
        media::DisketteGeometry g{};
        ASSERT_TRUE(media::standard_geometry(s.name, &g)) << s.name;
        // The first factor is widened so that the whole product is computed in 64 bits. For 1.44M
        // it is 80 * 2 * 18 * 512 = 1474560.
        EXPECT_EQ(std::uint64_t(g.tracks) * g.heads * g.sectors_per_track * 512, s.bytes) << s.name;
    }
}

TEST(FatImage, BootSectorGivesTheLayout)
{
    const std::vector<unsigned char> b = boot_1440();
    const media::BootSector sector = media::read_boot_sector(b.data(), b.size());
    ASSERT_EQ(sector.fault, media::BootSectorFault::none);
    EXPECT_EQ(sector.layout.type, media::FatType::fat12);
    // 2880 sectors less the 33 that are not data, at one sector per cluster.
    EXPECT_EQ(sector.layout.data_clusters, 2847u);
    EXPECT_EQ(sector.layout.cluster_bytes, 512u);
    // The first FAT follows the single reserved sector.
    EXPECT_EQ(sector.layout.first_fat_offset, 512u);
    // 2847 clusters and the two entries before them make 2849 entries of 12 bits, 4273.5 bytes,
    // rounded up to 4274.
    EXPECT_EQ(sector.layout.fat_bytes_used, (2849u * 3 + 1) / 2);
}

TEST(FatImage, BootSectorFaultsAreNamed)
{
    using F = media::BootSectorFault;
    // One changed field per row. 600 is no power of two, nor is 3, and 20 total sectors are fewer
    // than the 33 taken before the data begins.
    struct {
        std::size_t at;
        int bytes; // 1 or 2
        std::uint32_t value;
        F fault;
    } const cases[] = {
        {0, 1, 0x00, F::jump},
        {2, 1, 0x00, F::jump},
        {11, 2, 0, F::bytes_per_sector},
        {11, 2, 256, F::bytes_per_sector},
        {11, 2, 600, F::bytes_per_sector},
        {13, 1, 0, F::sectors_per_cluster},
        {13, 1, 3, F::sectors_per_cluster},
        {14, 2, 0, F::reserved_sectors},
        {16, 1, 0, F::fat_count},
        {17, 2, 0, F::root_entries},
        {19, 2, 20, F::total_sectors},
        {22, 2, 0, F::fat_size},
        {22, 2, 8, F::fat_size}, // 2847 FAT12 entries need 9 sectors
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> b = boot_1440();
        // The width matters: a 16-bit write at offset 13 would also change the reserved sector
        // count at 14, and another fault might be named.
        if (c.bytes == 1)
            b[c.at] = static_cast<unsigned char>(c.value);
        else
            put16(b, c.at, c.value);
        EXPECT_EQ(media::read_boot_sector(b.data(), b.size()).fault, c.fault) << c.at << "=" << c.value;
        EXPECT_STRNE(media::boot_sector_fault_text(c.fault), "");
    }
    const std::vector<unsigned char> b = boot_1440();
    // The bytes are a valid sector, so only the length given, one short of 512, can cause the
    // fault.
    EXPECT_EQ(media::read_boot_sector(b.data(), 511).fault, F::short_sector);
    std::vector<unsigned char> e9 = boot_1440();
    // A near jump has a 16-bit distance, so byte 2 belongs to it and need not be a no-op.
    e9[0] = 0xE9, e9[2] = 0;
    EXPECT_EQ(media::read_boot_sector(e9.data(), e9.size()).fault, F::none) << "a near jump is one too";
}

// The FAT type follows from the cluster count alone, at its two limits.
TEST(FatImage, ClusterCountDecidesTheFatType)
{
    // 4084 clusters are the most for FAT12 and 65524 the most for FAT16. Each FAT is large enough
    // for its row: 256 sectors hold 65536 entries of 16 bits, and 65525 clusters need 65527, so
    // the last row fails by its cluster count and not by its FAT size. The type and clusters of
    // that row are not compared.
    struct {
        std::uint32_t total_sectors;
        std::uint32_t sectors_per_fat;
        media::BootSectorFault fault;
        media::FatType type;
        std::uint32_t clusters;
    } const cases[] = {
        // system sectors: 1 reserved + 14 root + 2 FATs = 15 + 2 * fat
        {15 + 2 * 12 + 4084, 12, media::BootSectorFault::none, media::FatType::fat12, 4084},
        {15 + 2 * 32 + 4085, 32, media::BootSectorFault::none, media::FatType::fat16, 4085},
        {15 + 2 * 256 + 65524, 256, media::BootSectorFault::none, media::FatType::fat16, 65524},
        {15 + 2 * 256 + 65525, 256, media::BootSectorFault::too_many_clusters, media::FatType::fat16, 0},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> b = boot_1440();
        // A zero here sends the reader to the 32-bit total at offset 32. The larger rows need it:
        // 15 + 512 + 65524 = 66051 does not fit in 16 bits.
        put16(b, 19, 0);
        b[32] = static_cast<unsigned char>(c.total_sectors), b[33] = static_cast<unsigned char>(c.total_sectors >> 8);
        b[34] = static_cast<unsigned char>(c.total_sectors >> 16);
        put16(b, 22, c.sectors_per_fat);
        const media::BootSector sector = media::read_boot_sector(b.data(), b.size());
        EXPECT_EQ(sector.fault, c.fault) << c.total_sectors;
        if (c.fault == media::BootSectorFault::none) {
            EXPECT_EQ(sector.layout.type, c.type) << c.total_sectors;
            EXPECT_EQ(sector.layout.data_clusters, c.clusters);
        }
    }
}

// Random FATs packed plainly, entry by entry, against the reader's count.
TEST(FatImage, FreeClustersAreTheZeroEntriesOfTheFirstFat)
{
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const bool is_fat12 = round % 2 == 0;
        media::FatLayout layout{};
        layout.type = is_fat12 ? media::FatType::fat12 : media::FatType::fat16;
        layout.data_clusters = std::uniform_int_distribution<std::uint32_t>(1, is_fat12 ? 4084 : 65524)(random);
        // Clusters are numbered from 2, so the FAT has two entries more than there are clusters.
        const std::uint32_t entries = layout.data_clusters + 2;
        // An odd number of FAT12 entries ends in half a byte, which is rounded up: 3 entries take
        // 5 bytes.
        layout.fat_bytes_used = is_fat12 ? (entries * 3 + 1) / 2 : entries * 2;
        // Drawn anew each round, so the FATs range from almost full to almost empty.
        const int zero_share = std::uniform_int_distribution<int>(0, 100)(random);
        std::vector<std::uint32_t> fat(entries);
        std::int64_t expected = 0;
        for (std::uint32_t k = 0; k < entries; ++k) {
            const bool is_zero = std::uniform_int_distribution<int>(0, 99)(random) < zero_share;
            // The other values start at 1, so an entry is zero only when is_zero says so.
            fat[k] = is_zero ? 0 : std::uniform_int_distribution<std::uint32_t>(1, is_fat12 ? 0xFFF : 0xFFFF)(random);
            // Entry 0 is made zero in every round, so a reader that took it for a cluster would
            // count one too many.
            if (k == 0 || k == 1)
                fat[k] = k == 0 ? 0 : fat[k]; // entries 0 and 1 are no clusters, zero or not
            else if (fat[k] == 0)
                ++expected;
        }
        // The filler is not zero, so that bits the packing leaves alone do not look like a free
        // entry.
        std::vector<unsigned char> bytes(layout.fat_bytes_used + 1, 0xAB); // one byte past the end
        for (std::uint32_t k = 0; k < entries; ++k) {
            if (is_fat12) {
                // Entries k and k + 1 of an even k share three bytes. Entry 5 is in the group at
                // byte 6: its low four bits go to the upper half of byte 7, the rest to byte 8.
                const std::size_t at = k / 2 * 3;
                if (k % 2 == 0) {
                    bytes[at] = static_cast<unsigned char>(fat[k]);
                    bytes[at + 1] = static_cast<unsigned char>((bytes[at + 1] & 0xF0) | (fat[k] >> 8));
                } else {
                    bytes[at + 1] = static_cast<unsigned char>((bytes[at + 1] & 0x0F) | (fat[k] & 0xF) << 4);
                    bytes[at + 2] = static_cast<unsigned char>(fat[k] >> 4);
                }
            } else {
                bytes[2 * k] = static_cast<unsigned char>(fat[k]);
                bytes[2 * k + 1] = static_cast<unsigned char>(fat[k] >> 8);
            }
        }
        ASSERT_EQ(media::count_free_clusters(layout, bytes.data(), layout.fat_bytes_used), expected)
            << round << (is_fat12 ? " FAT12 " : " FAT16 ") << layout.data_clusters;
        // One byte fewer than the layout needs gives -1 and not a count of the entries that fit.
        EXPECT_EQ(media::count_free_clusters(layout, bytes.data(), layout.fat_bytes_used - 1), -1);
    }
}

} // namespace
