// What tells one FAT diskette from another: its volume serial number and
// label, read from the boot sector and the root directory; and how many
// files its root holds. The parts that take bytes make no system calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/fat_image.h"
#include "media/volume_name.h"

namespace media {

// From the boot sector (kBootSectorBytes, which read_boot_sector took as
// `layout`) and `root_bytes` bytes of the root directory. The root's label
// entry wins over the boot sector's field, as DOS reads it; "NO NAME" and a
// label holding a control byte count as none.
VolumeName read_volume_name(const FatLayout& layout, const unsigned char* boot, const unsigned char* root,
                            std::size_t root_bytes);

// The boot sector and the root directory of the FAT volume open at `fd`,
// the root read into the one buffer that every reader of a root shares
// (static storage, good until the next call).
struct VolumeRoot {
    int error;             // a read failed: its errno
    BootSectorFault fault; // no FAT12/FAT16 boot sector: what it lacks
    FatLayout layout;
    unsigned char boot[kBootSectorBytes];
    const unsigned char* root;
    std::size_t root_bytes; // as read: short when the medium ends inside its root
};
VolumeRoot read_volume_root(int fd);

// The first FAT of the volume of `layout` open at `fd`, read into the one
// buffer every reader of a FAT shares (static storage, until the next call).
struct FirstFat {
    int error;
    const unsigned char* bytes;
    std::size_t count; // as read: short when the medium ends inside it
};
FirstFat read_first_fat(int fd, const FatLayout& layout);

// A serial as DOS shows it: "1A2B-3C4D".
constexpr std::size_t kSerialTextBytes = 10;
void serial_text(std::uint32_t serial, char (&out)[kSerialTextBytes]);
// The text serial_text writes, exactly; false for anything else.
bool parse_serial_text(const char* text, std::uint32_t* serial);

// The FAT volume at `path`, a regular file opened without blocking, or a
// block device whose buffers are dropped first (its diskette may have been
// changed), only read: not_fat when it has no FAT12/FAT16 boot sector or is
// shorter than its root directory.
struct FatVolume {
    enum Status { ok, not_fat, failed } status;
    int error;             // failed: the errno (EINVAL when no regular file stands there)
    BootSectorFault fault; // not_fat: what its boot sector lacks (none: too short)
    VolumeName name;
    FatLayout layout;
};
FatVolume read_fat_volume(const char* path);

// The standard format a volume of `layout` was made in: its sectors, their
// size, its clusters and its root as a fresh image of that format has them.
bool standard_geometry_of(const FatLayout& layout, DisketteGeometry* out);

} // namespace media
