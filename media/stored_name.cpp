#include "media/stored_name.h"

#include <cstdio>
#include <cstring>

#include "media/fat_image.h"
#include "media/fat_root.h"
#include "media/image_file.h"
#include "os/paths.h"

namespace media {

namespace {

unsigned char before_root[65535 * kDirEntryBytes];
std::size_t before_count = 0;

bool was_listed(const char* name)
{
    RootCursor cursor{before_root, before_count, 0};
    static RootName entry;
    while (next_root_name(cursor, &entry)) {
        if (std::strcmp(entry.listed, name) == 0)
            return true;
    }
    return false;
}

} // namespace

void keep_root_before(const char* image_path)
{
    const ImageRootBytes root = read_image_root(image_path);
    before_count = root.error == 0 ? root.entry_count : 0;
    std::memcpy(before_root, root.bytes, before_count * kDirEntryBytes);
}

ImageStatus listed_as(const char* image_path, const char* name, char* stored)
{
    const ImageRootBytes root = read_image_root(image_path);
    if (root.error != 0)
        return image_status(ImageStatus::system, root.error);
    RootCursor cursor{root.bytes, root.entry_count, 0};
    static RootName entry;
    const char* added = nullptr;
    while (next_root_name(cursor, &entry)) {
        if (std::strcmp(entry.listed, name) == 0 || !was_listed(entry.listed)) {
            std::snprintf(stored, os::kNameBytes, "%s", entry.listed);
            added = stored;
            if (std::strcmp(entry.listed, name) == 0)
                break;
        }
    }
    return added != nullptr ? image_status(ImageStatus::ok)
                            : image_status(ImageStatus::tool, 0, "not in the image after its copy");
}

} // namespace media
