/*
 * Builds small FATs and root directories in memory and checks what is found in them. layout_of
 * sizes a FAT, Fat::set packs its entries and root_of lays out the directory; check_root_chains
 * then follows the entries' chains through the FAT and returns one damage, which
 * describe_fat_damage puts into words. The last test compares two copies of a FAT with fats_agree.
 * No image file is involved, so a case can hold just the damage it is about.
 */
#include "media/fat_check.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using media::FatDamage;
using media::FatType;

constexpr std::uint32_t kEnd12 = 0xFFF;
// Appears in decimal, as 4087, in the line expected for the bad cluster's case.
constexpr std::uint32_t kBad12 = 0xFF7;

// Sets only the fields named here; the others stay zero.
media::FatLayout layout_of(FatType type, std::uint32_t clusters)
{
    media::FatLayout l{};
    l.type = type;
    l.data_clusters = clusters;
    // Data clusters are numbered from 2, so 20 of them are 2 to 21 and the FAT needs 22 entries.
    const std::uint32_t entries = clusters + 2;
    // A FAT12 entry takes a byte and a half, and the + 1 rounds an odd count up: 22 entries take
    // 33 bytes and 21 take 32. A FAT16 entry takes 2 bytes.
    l.fat_bytes_used = type == FatType::fat12 ? (entries * 3 + 1) / 2 : entries * 2;
    return l;
}

// A FAT of `layout`, its entries set one by one as the formats pack them.
struct Fat {
    explicit Fat(const media::FatLayout& l) : layout(l), bytes(l.fat_bytes_used, 0) {}
    // Neither argument is checked: k may be at most data_clusters + 1, and value must fit the
    // entry's width, as a wider FAT12 value would spill into its neighbour. Returns the FAT itself
    // so that calls can be chained.
    Fat& set(std::uint32_t k, std::uint32_t value)
    {
        if (layout.type == FatType::fat16) {
            bytes[2 * k] = static_cast<unsigned char>(value);
            bytes[2 * k + 1] = static_cast<unsigned char>(value >> 8);
            return *this;
        }
        // Two entries share 3 bytes and have half of the middle one each, so the other half must
        // be kept. After set(2, 3) and set(3, 0xFFF) bytes 3 to 5 are 03 F0 FF.
        const std::size_t at = k / 2 * 3;
        if (k % 2 == 0) {
            bytes[at] = static_cast<unsigned char>(value);
            bytes[at + 1] = static_cast<unsigned char>((bytes[at + 1] & 0xF0) | (value >> 8));
        } else {
            bytes[at + 1] = static_cast<unsigned char>((bytes[at + 1] & 0x0F) | (value & 0xF) << 4);
            bytes[at + 2] = static_cast<unsigned char>(value >> 4);
        }
        return *this;
    }
    media::FatLayout layout;
    std::vector<unsigned char> bytes;
};

// A root entry: an 11-byte short name ("NAME    EXT"), its attributes and
// its first cluster.
struct Entry {
    const char* name11;
    unsigned char attributes;
    std::uint32_t first_cluster;
};

// Slots left over stay zero, and a zero first byte ends the directory. The entries must not
// outnumber capacity, which is not checked.
std::vector<unsigned char> root_of(const std::vector<Entry>& entries, std::size_t capacity = 16)
{
    std::vector<unsigned char> root(capacity * 32, 0);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        unsigned char* e = root.data() + k * 32;
        // Copies 11 bytes whatever they are, so the zero bytes inside a long-name part come along.
        // name11 must therefore hold at least 11.
        std::memcpy(e, entries[k].name11, 11);
        e[11] = entries[k].attributes;
        e[26] = static_cast<unsigned char>(entries[k].first_cluster);
        e[27] = static_cast<unsigned char>(entries[k].first_cluster >> 8);
    }
    return root;
}

std::string description(const FatDamage& d)
{
    char text[200];
    media::describe_fat_damage(d, text, sizeof text);
    return text;
}

struct ChainCase {
    const char* name;
    FatType type;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> fat; // cluster, entry
    std::vector<Entry> root;
    FatDamage::Kind kind;
    std::uint32_t cluster;
    const char* text;
};

// A.TXT takes clusters 2 and 3, B.DAT cluster 4, on a FAT12 of 20 clusters,
// unless a case says otherwise.
const std::vector<std::pair<std::uint32_t, std::uint32_t>> kSound = {{2, 3}, {3, kEnd12}, {4, kEnd12}};
const Entry kA{"A       TXT", 0x20, 2};
const Entry kB{"B       DAT", 0x20, 4};

// With clusters 2 to 21, 22 is the first outside. When two chains meet, the second entry reaches a
// cluster the first one holds: A.TXT has 2 and 3, and B.DAT goes from 4 to 3. In the loop, 2 leads
// to 3 and back to 2, which the same entry holds already. The deleted, long-name and label entries
// name cluster 9, which is free, so following one of them would show as free_cluster.
const ChainCase kChainCases[] = {
    {"sound", FatType::fat12, kSound, {kA, kB}, FatDamage::none, 0, ""},
    {"empty file", FatType::fat12, kSound, {kA, {"EMPTY      ", 0x20, 0}}, FatDamage::none, 0, ""},
    {"zeroed FAT", FatType::fat12, {}, {kA, kB}, FatDamage::free_cluster, 2,
     "A.TXT holds cluster 2, which its FAT calls free"},
    {"chain into a free cluster", FatType::fat12, {{2, 3}, {4, kEnd12}}, {kA, kB}, FatDamage::free_cluster, 3,
     "A.TXT holds cluster 3, which its FAT calls free"},
    {"two chains meet", FatType::fat12, {{2, 3}, {3, kEnd12}, {4, 3}}, {kA, kB}, FatDamage::other_chain, 3,
     "A.TXT and B.DAT share cluster 3"},
    {"two entries, one chain", FatType::fat12, kSound, {kA, {"C          ", 0x20, 3}}, FatDamage::other_chain, 3,
     "A.TXT and C share cluster 3"},
    {"a loop", FatType::fat12, {{2, 3}, {3, 2}}, {kA}, FatDamage::own_chain, 2,
     "the chain of A.TXT runs in a loop at cluster 2"},
    {"a reserved cluster", FatType::fat12, kSound, {{"LOW     TXT", 0x20, 1}}, FatDamage::outside, 1,
     "the chain of LOW.TXT names cluster 1, which is no data cluster"},
    {"past the last cluster", FatType::fat12, {{2, 22}}, {kA}, FatDamage::outside, 22,
     "the chain of A.TXT names cluster 22, which is no data cluster"},
    {"a bad cluster's mark", FatType::fat12, {{2, kBad12}}, {kA}, FatDamage::outside, kBad12,
     "the chain of A.TXT names cluster 4087, which is no data cluster"},
    {"a directory", FatType::fat12, {{2, 3}, {3, kEnd12}}, {kA, {"SUB        ", 0x10, 5}}, FatDamage::free_cluster, 5,
     "SUB holds cluster 5, which its FAT calls free"},
    {"FAT16 chains meet", FatType::fat16, {{2, 3}, {3, 0xFFFF}, {4, 2}}, {kA, kB}, FatDamage::other_chain, 2,
     "A.TXT and B.DAT share cluster 2"},
    {"FAT16 end marks", FatType::fat16, {{2, 3}, {3, 0xFFF8}, {4, 0xFFFF}}, {kA, kB}, FatDamage::none, 0, ""},
    // Entries without a chain of their own: whatever their cluster field says.
    {"deleted, long-name part, label", FatType::fat12, kSound,
     {{"\xE5" "OLD    TXT", 0x20, 9}, {"Aa\0b\0c\0d\0e\0", 0x0F, 9}, {"MY DISK    ", 0x08, 9}, kA},
     FatDamage::none, 0, ""},
};

class RootChains : public ::testing::TestWithParam<ChainCase> {};

TEST_P(RootChains, EveryEntrysChainIsItsOwnAndTakenInTheFat)
{
    const ChainCase& c = GetParam();
    Fat fat(layout_of(c.type, 20));
    for (const auto& [cluster, value] : c.fat)
        fat.set(cluster, value);
    const std::vector<unsigned char> root = root_of(c.root);
    const FatDamage damage = media::check_root_chains(fat.layout, fat.bytes.data(), root.data(), root.size());
    EXPECT_EQ(damage.kind, c.kind);
    // Without damage the cluster means nothing and is not compared.
    if (c.kind != FatDamage::none) {
        EXPECT_EQ(damage.cluster, c.cluster);
    }
    EXPECT_EQ(description(damage), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, RootChains, ::testing::ValuesIn(kChainCases), [](const auto& info) {
    std::string name;
    // gtest allows only letters, digits and underscores in these names, so "a bad cluster's mark"
    // becomes a_bad_cluster_s_mark. Two case names must not become equal this way, since gtest
    // wants them unique.
    for (const char* p = info.param.name; *p != '\0'; ++p)
        name += (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ? *p : '_';
    return name;
});

// The end mark ends the directory: an entry behind it, however wrong, is
// no entry.
TEST(RootChainsEnd, NothingAfterTheEndMarkIsRead)
{
    Fat fat(layout_of(FatType::fat12, 20));
    fat.set(2, 3).set(3, kEnd12);
    std::vector<unsigned char> root = root_of({kA, {"GONE    TXT", 0x20, 9}});
    // Overwrites the first byte of the second entry. Cluster 9, which that entry names, is free in
    // this FAT, so reading on would report free_cluster.
    root[32] = 0x00;
    EXPECT_EQ(media::check_root_chains(fat.layout, fat.bytes.data(), root.data(), root.size()).kind,
              FatDamage::none);
}

// Only the clusters' entries are compared: not the media byte and state
// flags of entries 0 and 1, nor the bytes past the last cluster's entry.
TEST(FatCopies, AgreeWhenTheirClustersEntriesAreEqual)
{
    for (const FatType type : {FatType::fat12, FatType::fat16}) {
        const media::FatLayout layout = layout_of(type, 20);
        Fat first(layout);
        first.set(0, 0xFF0).set(1, 0xFFF).set(2, 3).set(3, kEnd12);
        Fat other = first;
        other.bytes.resize(layout.fat_bytes_used + 4, 0x55); // past the last entry
        EXPECT_TRUE(media::fats_agree(layout, first.bytes.data(), other.bytes.data()));
        other.set(1, 0x7FF); // a state flag
        EXPECT_TRUE(media::fats_agree(layout, first.bytes.data(), other.bytes.data()));
        // The differences made above are still there and were accepted, so this one entry is what
        // turns the result.
        other.set(2, 0);
        EXPECT_FALSE(media::fats_agree(layout, first.bytes.data(), other.bytes.data()));
        // Starts again from the equal copy, so that cluster 21 alone differs; a comparison that
        // stopped one entry short would miss it.
        other = first;
        other.set(21, 7); // the last cluster's entry
        EXPECT_FALSE(media::fats_agree(layout, first.bytes.data(), other.bytes.data()));
    }
    EXPECT_EQ(description(FatDamage{FatDamage::fats_differ, "", "", 0}), "its FATs differ");
}

} // namespace
