// Diskette images as drives: whether a drive's name is one, an image's free
// clusters and cluster size read from its boot sector and first FAT (and
// whether that FAT can be trusted), and a fresh image formatted in a
// standard geometry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/fat_check.h"
#include "media/fat_image.h"
#include "media/fat_volume.h"

namespace media {

// Whether `path` ends in ".img" or ".ima", letters in either case.
bool is_image_name(const char* path);

struct ImageSpace {
    enum Status { ok, not_image, failed } status;
    int error;             // failed: the errno of the open, stat or read
    BootSectorFault fault; // not_image: what its boot sector lacks, none when the file is shorter than its FAT
    std::uint64_t free_clusters;
    std::uint64_t cluster_bytes;
    std::uint32_t serial; // the volume serial, 0 when the boot sector has none
    FatDamage damage;     // ok: why its FAT must not be written by, none when it is sound
    bool has_free_entry;  // the root directory has room for one more entry
};

// The image at `path` (a regular file), only read. An image shorter than
// the sectors its boot sector claims is no image (not_image with fault none).
// Its other FATs and its root are read too, for `damage`.
ImageSpace read_image_space(const char* path);

// A new image at `path`, which must not exist, freshly formatted with
// mformat in `geometry`: made as a temporary file beside it, synced, and
// only then linked in under the name (never replacing what has come there
// meanwhile). False with `message` (no line break) saying why.
// Its volume serial is new (volume_serials.h), its label none.
bool make_image(const char* path, const DisketteGeometry& geometry, char* message, std::size_t message_size);

// As make_image, with the volume label and serial given.
struct NewImage {
    const char* label; // UTF-8, at most 11 characters of code page 850; "" for none
    bool has_serial;   // else mformat's own
    std::uint32_t serial;
};
bool make_new_image(const char* path, const DisketteGeometry& geometry, const NewImage& image, char* message,
                    std::size_t message_size);

// Gives the image at `path` the volume label `label` ("" removes it) and
// the serial `serial`, in place (mlabel). False with `message` saying why.
bool relabel_image(const char* path, const char* label, std::uint32_t serial, char* message,
                   std::size_t message_size);

} // namespace media
