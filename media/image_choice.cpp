#include "media/image_choice.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "media/image_file.h"
#include "os/file_io.h"

namespace media {

namespace {

constexpr FormatNameList kStandardFormatNames = list_standard_formats(nullptr);

// A missing image comes into being, formatted in the drive's format.
DriveSpace make_missing_image(const ImageChoice& c)
{
    const DriveSetting& d = *c.setting;
    const char* format_text = virtual_format_text(d);
    DisketteGeometry geometry{};
    DriveSpace space = invalid_space();
    if (!standard_geometry(format_text, &geometry)) {
        std::snprintf(space.message, sizeof space.message,
                      "zeb: drive %c: ZEB_FORMAT_%c=%s cannot format the new image %.200s (%s)", d.letter,
                      d.letter, format_text, c.path, kStandardFormatNames.text);
        return space;
    }
    char why[256];
    if (!make_image(c.path, geometry, c.label, why, sizeof why)) {
        std::snprintf(space.message, sizeof space.message, "zeb: drive %c: ZEB_DRIVE_%c=%.160s: %.160s: %.150s",
                      d.letter, d.letter, d.setting, c.path, why);
        return space;
    }
    space.status = DriveSpace::ok;
    return space;
}

// An existing image's free clusters as the drive's units, or why they do
// not fit the program's counters: no format setting changes them, so the
// remedy names the image instead.
DriveSpace judge_image(ImageChoice& c, const ImageSpace& image)
{
    DriveSpace space = judge_space(c.drive, image.free_clusters, image.cluster_bytes, nullptr);
    c.volume = VolumeName{image.has_serial, image.serial, image.has_label, ""};
    std::memcpy(c.volume.label, image.label, sizeof c.volume.label);
    space.counts_entries = true;
    // A label to be written where the root has none takes an entry first.
    const bool takes_label_entry = c.label != nullptr && c.label[0] != '\0' && !image.has_label;
    space.free_entries = takes_label_entry && image.free_entries > 0 ? image.free_entries - 1 : image.free_entries;
    if (space.status == DriveSpace::ok)
        return space;
    const char letter = c.setting->letter;
    if (image.cluster_bytes > kMaxUnitBytes)
        std::snprintf(space.message, sizeof space.message,
                      "Drive %c: %.200s has clusters of %" PRIu64 " bytes, which no diskette has (1 to %" PRIu64
                      " bytes)",
                      letter, c.path, image.cluster_bytes, kMaxUnitBytes);
    else
        std::snprintf(space.message, sizeof space.message,
                      "Drive %c: %.200s has %" PRIu64 " free clusters, more than a diskette holds", letter, c.path,
                      image.free_clusters);
    std::snprintf(space.remedy, sizeof space.remedy, "set ZEB_DRIVE_%c to a diskette's image.", letter);
    return space;
}

// The drive refused at its prompt, with the notice "Drive X: PATH <what>".
DriveSpace refuse(const ImageChoice& c, const char* what, const char* remedy)
{
    char message[sizeof(DriveSpace{}.message)];
    std::snprintf(message, sizeof message, "Drive %c: %.300s %s", c.setting->letter, c.path, what);
    return unfit_space(message, remedy);
}

// The image read under its lock: its free clusters, unless it is no FAT12
// or FAT16 image (an invalid drive), or one that a write must not trust
// or would split.
DriveSpace read_locked_image(ImageChoice& c)
{
    const DriveSetting& d = *c.setting;
    const ImageSpace image = read_image_space(c.path);
    if (image.status == ImageSpace::failed)
        return drive_failure(d, c.path, "", image.error);
    if (image.status == ImageSpace::not_image) {
        DriveSpace space = invalid_space();
        std::snprintf(space.message, sizeof space.message,
                      "zeb: drive %c: ZEB_DRIVE_%c=%.160s: %.160s is no FAT12 or FAT16 diskette image (%s)", d.letter,
                      d.letter, d.setting, c.path,
                      image.fault == BootSectorFault::none ? "shorter than its file system"
                                                           : boot_sector_fault_text(image.fault));
        return space;
    }
    if (image.damage.kind != FatDamage::none) {
        char damage[160];
        describe_fat_damage(image.damage, damage, sizeof damage);
        char what[200];
        std::snprintf(what, sizeof what, "is damaged: %s", damage);
        return refuse(c, what, "repair it with fsck.fat (dosfstools) to use it.");
    }
    const os::PathInfo info = os::stat_path(c.path);
    if (info.error == 0 && info.links > 1) {
        char what[96];
        std::snprintf(what, sizeof what, "has %" PRIu64 " hard links, which writing it would split", info.links);
        return refuse(c, what, "remove its other links, or name a copy of it, to use it.");
    }
    return judge_image(c, image);
}

// A link whose target is missing: an image made at its name would fail on
// the link, and one made where it points is not what was named.
bool is_dangling_link(const char* path)
{
    const os::PathInfo named = os::lstat_path(path);
    return named.error == 0 && named.kind == os::FileKind::symlink;
}

DriveSpace dangling_link(const ImageChoice& c)
{
    const DriveSetting& d = *c.setting;
    DriveSpace space = invalid_space();
    std::snprintf(space.message, sizeof space.message,
                  "zeb: drive %c: ZEB_DRIVE_%c=%.160s: %.160s is a symbolic link to a missing file;"
                  " no image is made through a link",
                  d.letter, d.letter, d.setting, c.path);
    return space;
}

// A missing image is made; an existing one is locked and only read, and one
// without a sound FAT12/FAT16 file system is never written. The lock is
// kept when the drive is taken.
} // namespace

DriveSpace choose_image(ImageChoice& c)
{
    const DriveSetting& d = *c.setting;
    const os::PathInfo there = os::stat_path(c.path);
    if (there.error == ENOENT) {
        if (is_dangling_link(c.path))
            return dangling_link(c);
        const DriveSpace made = make_missing_image(c);
        // Made by another run in the meantime, it is taken as it is.
        if (made.status != DriveSpace::ok && os::stat_path(c.path).error != 0)
            return made;
    } else if (there.error != 0) {
        return drive_failure(d, c.path, "", there.error);
    } else if (there.kind != os::FileKind::regular) {
        return drive_failure(d, c.path, "", there.kind == os::FileKind::directory ? EISDIR : EINVAL);
    }
    os::LockedFile locked = os::lock_file(c.path);
    if (locked.error == EWOULDBLOCK)
        return refuse(c, "is in use: another run holds its lock", "");
    if (locked.error != 0)
        return drive_failure(d, c.path, "", locked.error);
    DriveSpace space = read_locked_image(c);
    if (space.status == DriveSpace::ok)
        c.lock = std::move(locked.lock);
    return space;
}

} // namespace media
