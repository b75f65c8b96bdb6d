// The steps of the copy that differ when the destination is a diskette
// image: its name looked up in the image's root (as FAT compares names),
// and the finished host temporary file put into the image, read back and
// compared there (media/image_session.h). Prints nothing.
#pragma once

#include "os/file_search.h"

namespace transfer {

struct ImageName {
    bool is_refused;     // a name FAT cannot hold, or the image cannot be read
    bool has_id;         // a file of the name stands there that this run wrote
    os::FileId id; // the run's identity of that copy
};

// The name `name` in the root of the image at `image`, whose session is open.
ImageName look_up_image_name(const char* image, const char* name);

// Whether `source` is the image file of the open session.
bool is_image_source(const os::FileId& source);

// Puts the host file `host_path` into the image under `name`; true with
// the copy's identity in `copy_id`. Failed: nothing in the image changed,
// and image_reason() says why.
bool put_into_image(const char* image, const char* host_path, const char* name, os::FileId* copy_id);

// Why the latest look-up or put failed, in the copy's words.
const char* image_reason();

} // namespace transfer
