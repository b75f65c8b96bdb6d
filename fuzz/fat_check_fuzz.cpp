// The FAT check of an image against a plain model of it: bytes taken as a
// FAT12 or FAT16 of a size the input chooses, and as a root directory. The
// damage found first is the one the model finds walking the same entries,
// a difference in the clusters' entries of a second copy is one, and the
// words for the damage are bounded and of one line.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "media/fat_check.h"

namespace {

using media::FatDamage;
using media::FatLayout;
using media::FatType;

std::uint32_t entry_of(const FatLayout& l, const std::vector<std::uint8_t>& fat, std::uint32_t k)
{
    if (l.type == FatType::fat16)
        return fat[2 * k] | static_cast<std::uint32_t>(fat[2 * k + 1]) << 8;
    const std::size_t at = static_cast<std::size_t>(k) * 3 / 2;
    const std::uint32_t pair = fat[at] | static_cast<std::uint32_t>(fat[at + 1]) << 8;
    return k % 2 == 0 ? pair & 0xFFF : pair >> 4;
}

// The first damage by the rules written out: entries in order up to the end
// mark, each chain followed until its end mark, a cluster taken twice
// (by any entry) is damage, so is a free one or one outside 2 .. last.
FatDamage::Kind model(const FatLayout& l, const std::vector<std::uint8_t>& fat, const std::vector<std::uint8_t>& root,
                      std::uint32_t* cluster)
{
    std::vector<int> taken_by(l.data_clusters + 2, -1);
    const std::uint32_t end = l.type == FatType::fat12 ? 0xFF8 : 0xFFF8;
    for (std::size_t e = 0; e + 32 <= root.size() && e / 32 < 65535; e += 32) {
        const std::uint8_t* d = &root[e];
        if (d[0] == 0)
            break;
        if (d[0] == 0xE5 || (d[11] & 0x0F) == 0x0F || (d[11] & 0x08) != 0)
            continue;
        for (std::uint32_t c = d[26] | static_cast<std::uint32_t>(d[27]) << 8; c != 0;) {
            *cluster = c;
            if (c < 2 || c > l.data_clusters + 1)
                return FatDamage::outside;
            if (taken_by[c] >= 0)
                return taken_by[c] == static_cast<int>(e) ? FatDamage::own_chain : FatDamage::other_chain;
            taken_by[c] = static_cast<int>(e);
            const std::uint32_t next = entry_of(l, fat, c);
            if (next == 0)
                return FatDamage::free_cluster;
            if (next >= end)
                break;
            c = next;
        }
    }
    return FatDamage::none;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    FatLayout l{};
    l.type = (data[0] & 1) != 0 ? FatType::fat16 : FatType::fat12;
    const std::uint32_t most = l.type == FatType::fat12 ? 4084 : 65524;
    l.data_clusters = 1 + (data[1] | static_cast<std::uint32_t>(data[2]) << 8) % most;
    const std::uint32_t entries = l.data_clusters + 2;
    l.fat_bytes_used = l.type == FatType::fat12 ? (entries * 3 + 1) / 2 : entries * 2;
    // The FAT from the input (the rest zero, free), then the root from what is left.
    const std::size_t fat_given = data[3] % 2 == 0 ? std::min<std::size_t>(size - 4, l.fat_bytes_used) : 0;
    std::vector<std::uint8_t> fat(l.fat_bytes_used + 1, 0);
    std::memcpy(fat.data(), data + 4, fat_given);
    const std::vector<std::uint8_t> root(data + 4 + fat_given, data + size);

    const FatDamage found = media::check_root_chains(l, fat.data(), root.data(), root.size());
    std::uint32_t at = 0;
    const FatDamage::Kind expected = model(l, fat, root, &at);
    FUZZ_CHECK(found.kind == expected);
    FUZZ_CHECK(found.kind == FatDamage::none || found.cluster == at);
    char text[200];
    media::describe_fat_damage(found, text, sizeof text);
    FUZZ_CHECK(std::memchr(text, '\0', sizeof text) != nullptr);
    FUZZ_CHECK(std::strchr(text, '\n') == nullptr);
    FUZZ_CHECK((found.kind == FatDamage::none) == (text[0] == '\0'));

    std::vector<std::uint8_t> other = fat;
    FUZZ_CHECK(media::fats_agree(l, fat.data(), other.data()));
    // The lowest bit of this byte is in the entry of cluster k, or of k - 1.
    const std::uint32_t k = 2 + data[1] % l.data_clusters;
    other[l.type == FatType::fat12 ? k * 3 / 2 : k * 2] ^= 0x01;
    FUZZ_CHECK(!media::fats_agree(l, fat.data(), other.data()));
    return 0;
}
