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
#include "media/fat_root.h"
#include "os/unique_fd.h"

namespace media {

// Whether `path` ends in ".img" or ".ima", letters in either case.
bool is_image_name(const char* path);

struct ImageSpace {
    enum Status { ok, not_image, failed } status;
    int error;             // failed: the errno of the open, stat or read
    BootSectorFault fault; // not_image: what its boot sector lacks, none when the file is shorter than its FAT
    std::uint64_t free_clusters;
    std::uint64_t cluster_bytes;
    bool has_serial;      // its boot sector has an extended record, with a serial
    std::uint32_t serial; // the volume serial, 0 when the boot sector has none
    FatDamage damage;     // ok: why its FAT must not be written by, none when it is sound
    std::uint64_t free_entries; // of its root directory
    bool has_label;             // its root holds a label's entry
    char label[kLabelBytes];    // that label, "" without one
};

// The image at `path` (a regular file, or a diskette in the block device
// there), only read. An image shorter than the sectors its boot sector
// claims is no image (not_image with fault none). Its other FATs and its
// root are read too, for `damage`, the free entries and the label.
ImageSpace read_image_space(const char* path);
// The same of the FAT medium open at `fd`, of `medium_bytes` bytes.
ImageSpace read_fat_space(int fd, std::uint64_t medium_bytes);

// The image or the block device at `path` open for reading, with its size;
// error EISDIR or EINVAL where neither stands there (nothing is opened).
struct FatMediumFile {
    int error;
    os::UniqueFd fd;
    std::uint64_t bytes;
};
FatMediumFile open_fat_medium(const char* path);

// The root directory of the image at `path` as it was last read by
// read_image_space or read_image_root (static storage, until the next read):
// `entry_count` 32-byte entries.
struct ImageRootBytes {
    int error; // of the open or the read; EINVAL for no FAT12/16 image
    const unsigned char* bytes;
    std::size_t entry_count;
};
ImageRootBytes read_image_root(const char* path);

// A new image at `path`, which must not exist, freshly formatted with
// mformat in `geometry`, with the volume label `label` in its boot sector
// and root (null or "": none): made as a temporary file beside it, synced,
// and only then linked in under the name (never replacing what has come
// there meanwhile). False with `message` (no line break) saying why. Its
// volume serial is new (volume_serials.h).
bool make_image(const char* path, const DisketteGeometry& geometry, const char* label, char* message,
                std::size_t message_size);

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
