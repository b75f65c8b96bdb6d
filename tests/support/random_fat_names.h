// Random file names for the tests that compare the program's predictions of
// a FAT root with what mtools does: lengths, cases, accents, scripts, 8.3
// and not; and a root filled with them through mtools itself.
#pragma once

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/fat_directory.h"
#include "media/fat_image.h"
#include "media/fat_name.h"
#include "tests/support/mtools_run.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

// Characters the random names are made of: the short-name set, what forces
// a long name, code page 850's letters of both cases, what mtools
// transliterates, and other scripts.
inline const std::vector<std::string> kNamePool = {
    "a", "b", "z", "A", "B", "Z", "0", "7", "!", "#", "$", "%", "&", "(", ")", "-", "@", "^", "_", "`", "{", "}", "~",
    " ", "+", ",", ";", "=", "[", "]", "'", ".", "é", "É", "ü", "Ü", "ñ", "Ñ", "ç", "Ç", "å", "Å", "æ", "Æ", "ø",
    "Ø", "ß", "½", "ı", "ÿ", "ƒ", "µ", "€", "œ", "Š", "–", "Ａ", "Ω", "Ж", "д", "日", "本"};

inline std::string random_fat_name(std::mt19937& rng)
{
    std::uniform_int_distribution<int> length_of(1, 16);
    std::uniform_int_distribution<std::size_t> pick(0, kNamePool.size() - 1);
    std::uniform_int_distribution<int> plain(0, 3);
    const int length = length_of(rng) <= 10 ? std::uniform_int_distribution<int>(1, 12)(rng) : length_of(rng);
    std::string name;
    for (int i = 0; i < length; ++i) {
        // Mostly plain letters, so that many names fit 8.3.
        name += plain(rng) != 0 ? kNamePool[pick(rng) % 6] : kNamePool[pick(rng)];
    }
    return name;
}

// Whether `name` clashes with none of `batch`, by either of the names FAT
// knows a file by as far as the program can tell.
inline bool is_told_apart(const std::vector<std::string>& batch, const std::string& name)
{
    for (const std::string& other : batch) {
        if (media::fat_names_equal(other.c_str(), name.c_str()) ||
            media::fat_names_equal(media::fat_naming(other.c_str()).listed, media::fat_naming(name.c_str()).listed))
            return false;
    }
    return true;
}

// Random names FAT can hold, told apart, until they take `entries` root
// entries by the program's count.
inline std::vector<std::string> random_fat_batch(std::mt19937& rng, int entries)
{
    std::vector<std::string> batch;
    int taken = 0;
    while (taken < entries) {
        const std::string name = random_fat_name(rng);
        if (media::check_fat_name(name.c_str()) != media::FatNameFault::none || !is_told_apart(batch, name))
            continue;
        batch.push_back(name);
        taken += media::fat_naming(name.c_str()).entries;
    }
    return batch;
}

// The names copied into the fresh image of `format` at `image`, staged in
// `stage` under the names themselves (mcopy gives each source its own name
// in the target directory, in the order given). A name whose short form
// another file's short alias holds is skipped by mtools, as FAT names clash
// on either form; then each goes on its own and the skipped ones are left
// out. The names that went in, in the root's order.
inline std::vector<std::string> copy_into_fresh(const std::string& image, const char* format, const std::string& stage,
                                                const std::vector<std::string>& names)
{
    std::vector<std::string> args{"mcopy", "-i", image, "-D", "s"};
    for (const std::string& name : names)
        args.push_back(stage + "/" + name);
    args.push_back("::/");
    if (run_tool(args).is_ok)
        return names;
    fs::remove(image);
    EXPECT_TRUE(make_standard_image(image, format));
    std::vector<std::string> went;
    for (const std::string& name : names) {
        if (run_tool({"mcopy", "-i", image, "-D", "s", stage + "/" + name, "::/"}).is_ok)
            went.push_back(name);
    }
    return went;
}

// The image's bytes and where its root lies in them.
struct ImageRoot {
    std::vector<unsigned char> bytes;
    media::FatLayout layout;
    std::size_t offset;
    const unsigned char* root() const { return bytes.data() + offset; }
};

inline ImageRoot read_image_root(const std::string& image)
{
    ImageRoot r;
    std::ifstream in(image, std::ios::binary);
    r.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const media::BootSector boot = media::read_boot_sector(r.bytes.data(), r.bytes.size());
    EXPECT_EQ(boot.fault, media::BootSectorFault::none) << image;
    r.layout = boot.layout;
    r.offset = (r.layout.reserved_sectors + static_cast<std::size_t>(r.layout.fat_count) * r.layout.sectors_per_fat) *
               r.layout.bytes_per_sector;
    return r;
}

} // namespace testing_support
