/*
 * Tells what name a copy was stored under by comparing the root after it with the listing built
 * before it. keep_root_before has to run first; listed_as looks names up in that one shared
 * listing, so one rebuilt after the copy would already hold a changed name and hide it.
 */
#include "media/stored_name.h"

#include <cstdio>
#include <cstring>

#include "media/fat_root.h"
#include "media/image_file.h"
#include "media/root_listing.h"
#include "os/paths.h"

namespace media {

ImageStatus keep_root_before(const char* image_path)
{
    const ImageRootBytes root = read_image_root(image_path);
    if (root.error != 0)
        return image_status(ImageStatus::system, root.error);
    build_root_listing(root.bytes, root.entry_count);
    return image_status(ImageStatus::ok);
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
        // The exact name ends the search, even if it was there before the copy; otherwise the last
        // entry new to the listing wins.
        if (std::strcmp(entry.listed, name) == 0 || find_listed_exactly(entry.listed) < 0) {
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
