// The name a put is stored under, told from the root before and after it:
// the name itself, or the one entry the put added (a name mtools changed).
#pragma once

#include "media/image_root.h"

namespace media {

// Lists the root of the image at `image_path` as it is before a put (in
// the one root listing, which the put's look-ups list afresh).
ImageStatus keep_root_before(const char* image_path);

// The name the root of the image at `image_path` lists the copy just put
// in under, into `stored` (os::kNameBytes).
ImageStatus listed_as(const char* image_path, const char* name, char* stored);

} // namespace media
