#include "media/image_copies.h"

#include <cstdint>
#include <cstring>

#include "media/fat_name.h"
#include "media/image_file.h"
#include "os/file_io.h"
#include "os/paths.h"

namespace media {

namespace {

// The images this run wrote into and the names it wrote there, so that the
// copy can tell its own copies: an image by its directory, its name there
// and its volume serial (a commit gives the image a new inode, so the inode
// cannot tell it), a name as FAT compares names.
constexpr int kMaxImages = 1000;
constexpr int kMaxEntries = 1000;

struct ImageKey {
    os::FileId dir;
    char name[os::kNameBytes];
    std::uint32_t serial;
};
ImageKey image_keys[kMaxImages];
int image_count = 0;

struct EntryKey {
    int image;
    std::uint32_t name_hash; // fat_name_hash of the name
    char name[os::kNameBytes];
};
EntryKey entry_keys[kMaxEntries];
int entry_count = 0;

// The row of the image in the table, a new one when `is_new` allows; -1
// when the table is full.
int image_row(const ImageKey& key)
{
    for (int i = 0; i < image_count; ++i) {
        const ImageKey& k = image_keys[i];
        if (k.dir == key.dir && k.serial == key.serial && std::strcmp(k.name, key.name) == 0)
            return i;
    }
    if (image_count == kMaxImages)
        return -1;
    image_keys[image_count] = key;
    return image_count++;
}

} // namespace

bool entry_id(int image, const char* name, bool is_new, CopyId* out)
{
    const std::uint32_t hash = fat_name_hash(name);
    for (int e = 0; e < entry_count; ++e) {
        if (entry_keys[e].image == image && entry_keys[e].name_hash == hash && fat_names_equal(entry_keys[e].name, name)) {
            *out = CopyId{CopyId::Kind::entry, {}, image, e};
            return true;
        }
    }
    if (!is_new || image < 0 || entry_count == kMaxEntries || std::strlen(name) > os::kNameMax)
        return false;
    entry_keys[entry_count].image = image;
    entry_keys[entry_count].name_hash = hash;
    std::memcpy(entry_keys[entry_count].name, name, std::strlen(name) + 1);
    *out = CopyId{CopyId::Kind::entry, {}, image, entry_count++};
    return true;
}

// The image as the run's table knows it: the directory of the file the
// drive's name leads to (links followed), the file's name there, its serial.
int identify_image(const char* path)
{
    char real[os::kPathBytes];
    if (os::real_path(path, real) != 0)
        return -1;
    const ImageSpace space = read_image_space(real);
    return space.status == ImageSpace::ok ? identify_image(real, space.serial) : -1;
}

int identify_image(const char* path, std::uint32_t serial)
{
    char real[os::kPathBytes];
    if (os::real_path(path, real) != 0)
        return -1;
    ImageKey key{};
    char dir[os::kPathBytes];
    os::split_path(real, dir, key.name);
    const os::PathInfo dir_info = os::stat_path(dir[0] == '\0' ? "." : dir);
    if (dir_info.error != 0)
        return -1;
    key.dir = dir_info.stamp.id;
    key.serial = serial;
    return image_row(key);
}

} // namespace media
