// A call's copies for a diskette image, staged in a private folder under the
// names they take in its root, put into the session's copy of the image
// together: one mcopy in, the root listed once from the image's bytes, one
// mcopy out to read them back and compare them. A copy that replaces a file
// of its name, or whose name mtools may change, goes on its own, as
// image_put puts it; what mtools then listed it as is learnt from the root.
#pragma once

#include <cstdint>

#include "media/image_root.h"
#include "os/limits.h"
#include "os/sha256.h"
#include "os/staging_folder.h"

namespace media {

struct BatchCopy {
    int member;
    char name[os::kNameBytes]; // staged under this name: the one it is to take
    std::uint32_t name_hash;   // fat_name_hash of it
    bool is_foreseen;          // mtools lists it as `name`; else it may change it
    std::uint64_t bytes;
    int entries;               // the root entries it takes (the most, when not foreseen)
    char sha256[os::kSha256HexBytes]; // of its bytes as copied, "" when not hashed
    // Filled by image_put_all:
    ImageStatus status;
    char stored[os::kNameBytes]; // ok: the name the root lists it under
};

// Puts each copy into the session's image, in order: each ends ok, with the
// name it is stored under, or with why it failed, the root then holding
// what it held for that name before. A copy that does not fit the clusters
// or root entries left is image_full or root_full, without a program run.
void image_put_all(os::StagingFolder& stage, BatchCopy* copies, int count);

} // namespace media
