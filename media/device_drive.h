// A diskette drive's block device (/dev/sdX, /dev/fd0) as a drive's
// diskette: held open exclusively while the drive is in use, refused while
// mounted, when write-protected, when it holds no diskette or none with a
// FAT12/FAT16 file system (the mformat command that would make one said),
// and as a setting when it is larger than any diskette or this user may
// not open it (the group that usually may, said).
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/disk_format.h"
#include "media/drive_settings.h"
#include "media/image_file.h"
#include "media/volume_name.h"
#include "os/unique_fd.h"

namespace media {

// The largest standard diskette, 2.88M: a larger device is a disk.
constexpr std::uint64_t kMaxDisketteBytes = 2949120;

struct DeviceChoice {
    int drive;
    const DriveSetting* setting;
    const char* path;  // the device, as the drive names it
    const char* label; // the label the diskette is to have, "" for none
    os::UniqueFd device; // held exclusively when the drive is taken
    std::uint64_t bytes; // the device's size
    ImageSpace space;    // its FAT as read
    VolumeName volume;   // its serial and label as found
};

// Opens the device exclusively, its buffers dropped so that the diskette in
// it now is read, and reads its free clusters and root entries: ok with the
// device held in `c.device`; unfit (asked again) when it is mounted, busy,
// write-protected, empty, or holds no sound FAT12/FAT16 file system;
// invalid when the setting cannot work (a disk, a device this user may not
// open).
DriveSpace choose_device(DeviceChoice& c);

// What choose_device would find wrong with the setting, found without
// taking the device or waiting for a diskette.
DriveSpace check_device_setting(const DeviceChoice& c);

// The held device's diskette read again, its buffers dropped first: 0, or
// the errno (EINVAL: no FAT medium there now).
int reread_device(int device_fd, std::uint64_t bytes, ImageSpace* space);

// The diskette in the device at `path` given the volume label `label` ("":
// none) and the serial `serial` in place (relabel_image), the device held
// exclusively meanwhile: false with `message` saying why (mounted, busy,
// write-protected, mtools' line).
bool relabel_device(const char* path, const char* label, std::uint32_t serial, char* message,
                    std::size_t message_size);

// Whether two readings of a drive's diskette are of the same diskette as
// it was: the same serial, label, free clusters and free root entries.
bool is_same_diskette(const ImageSpace& a, const ImageSpace& b);

} // namespace media
