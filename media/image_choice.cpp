#include "media/image_choice.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "media/image_file.h"
#include "os/directories.h"
#include "os/file_io.h"
#include "os/paths.h"

namespace media {

namespace {

// The serial and label of the image as read; its root's files are not counted.
VolumeName volume_name_of(const ImageSpace& image)
{
    VolumeName volume{image.has_serial, image.serial, image.has_label, "", 0};
    std::memcpy(volume.label, image.label, sizeof volume.label);
    return volume;
}

constexpr FormatNameList kStandardFormatNames = list_standard_formats(nullptr);

// The invalid drive's line for an image that cannot be read, or is none.
DriveSpace image_failure(const ImageChoice& c, const ImageSpace& image)
{
    const DriveSetting& d = *c.setting;
    if (image.status == ImageSpace::failed)
        return drive_failure(d, c.path, "", image.error);
    DriveSpace space = invalid_space();
    std::snprintf(space.message, sizeof space.message,
                  "zeb: drive %c: %s=%.160s: %.160s is no FAT12 or FAT16 diskette image (%s)", d.letter,
                  d.drive_name, d.setting, c.path,
                  image.fault == BootSectorFault::none ? "shorter than its file system"
                                                       : boot_sector_fault_text(image.fault));
    return space;
}

// A new image needs a standard format and a directory to stand in; ok with
// the format's geometry, else the invalid drive's line.
DriveSpace check_new_image(const ImageChoice& c, DisketteGeometry* geometry)
{
    const DriveSetting& d = *c.setting;
    const char* format_text = virtual_format_text(d);
    DriveSpace space = invalid_space();
    if (!standard_geometry(format_text, geometry)) {
        std::snprintf(space.message, sizeof space.message,
                      "zeb: drive %c: %s=%s cannot format the new image %.200s (%s)", d.letter, d.format_name,
                      format_text, c.path, kStandardFormatNames.text);
        return space;
    }
    char dir[os::kPathBytes];
    char name[os::kNameBytes];
    os::split_path(c.path, dir, name);
    if (const int error = os::check_directory(dir[0] == '\0' ? "." : dir); error != 0) {
        std::snprintf(space.message, sizeof space.message,
                      "zeb: drive %c: %s=%.160s: %.160s: its directory cannot be opened: %s", d.letter, d.drive_name,
                      d.setting, c.path, std::strerror(error));
        return space;
    }
    space.status = DriveSpace::ok;
    return space;
}

// A missing image comes into being, formatted in the drive's format.
DriveSpace make_missing_image(const ImageChoice& c)
{
    const DriveSetting& d = *c.setting;
    DisketteGeometry geometry{};
    DriveSpace space = check_new_image(c, &geometry);
    if (space.status != DriveSpace::ok)
        return space;
    char why[256];
    if (!make_image(c.path, geometry, c.label, why, sizeof why)) {
        space = invalid_space();
        std::snprintf(space.message, sizeof space.message, "zeb: drive %c: %s=%.160s: %.160s: %.150s", d.letter,
                      d.drive_name, d.setting, c.path, why);
    }
    return space;
}

// A numbered image not made yet offers what a fresh one of its format has,
// its label's entry taken.
DriveSpace unmade_space(ImageChoice& c)
{
    DisketteGeometry geometry{};
    const DriveSpace checked = check_new_image(c, &geometry);
    if (checked.status != DriveSpace::ok)
        return checked;
    c.is_unmade = true;
    DriveSpace space = judge_space(c.drive, geometry.data_clusters, geometry.cluster_bytes, nullptr);
    space.counts_entries = true;
    const bool has_label = c.label != nullptr && c.label[0] != '\0';
    space.free_entries = geometry.root_entries - (has_label ? 1 : 0);
    return space;
}

// An existing image's free clusters as the drive's units, or why they do
// not fit the program's counters: no format setting changes them, so the
// remedy names the image instead.
DriveSpace judge_image(ImageChoice& c, const ImageSpace& image)
{
    char remedy[96];
    std::snprintf(remedy, sizeof remedy, "set %s to a diskette's image.", c.setting->drive_name);
    const FatJudging judging{c.drive, c.setting->letter, c.path, c.label, remedy};
    return judge_fat_space(judging, image, &c.volume);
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
    const ImageSpace image = read_image_space(c.path);
    if (image.status != ImageSpace::ok)
        return image_failure(c, image);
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
                  "zeb: drive %c: %s=%.160s: %.160s is a symbolic link to a missing file;"
                  " no image is made through a link",
                  d.letter, d.drive_name, d.setting, c.path);
    return space;
}

} // namespace

DriveSpace judge_fat_space(const FatJudging& j, const ImageSpace& image, VolumeName* volume)
{
    DriveSpace space = judge_space(j.drive, image.free_clusters, image.cluster_bytes, nullptr);
    *volume = volume_name_of(image);
    space.counts_entries = true;
    // A label to be written where the root has none takes an entry first.
    const bool takes_label_entry = j.label != nullptr && j.label[0] != '\0' && !image.has_label;
    space.free_entries = takes_label_entry && image.free_entries > 0 ? image.free_entries - 1 : image.free_entries;
    if (space.status == DriveSpace::ok)
        return space;
    if (image.cluster_bytes > kMaxUnitBytes)
        std::snprintf(space.message, sizeof space.message,
                      "Drive %c: %.200s has clusters of %" PRIu64 " bytes, which no diskette has (1 to %" PRIu64
                      " bytes)",
                      j.letter, j.path, image.cluster_bytes, kMaxUnitBytes);
    else
        std::snprintf(space.message, sizeof space.message,
                      "Drive %c: %.200s has %" PRIu64 " free clusters, more than a diskette holds", j.letter, j.path,
                      image.free_clusters);
    std::snprintf(space.remedy, sizeof space.remedy, "%s", j.remedy);
    return space;
}

// A missing image is made (a numbered one when a call begins in it); an
// existing one is locked and only read, and one without a sound FAT12/FAT16
// file system is never written. The lock is kept when the drive is taken.
DriveSpace choose_image(ImageChoice& c)
{
    const DriveSetting& d = *c.setting;
    c.is_unmade = false;
    const os::PathInfo there = os::stat_path(c.path);
    if (there.error == ENOENT) {
        if (is_dangling_link(c.path))
            return dangling_link(c);
        if (d.is_numbered)
            return unmade_space(c);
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

bool make_chosen_image(const ImageChoice& c, char* why, std::size_t why_size, VolumeName* volume)
{
    DisketteGeometry geometry{};
    if (!standard_geometry(virtual_format_text(*c.setting), &geometry)) {
        std::snprintf(why, why_size, "%s", "no standard format to make the image in");
        return false;
    }
    if (!make_image(c.path, geometry, c.label, why, why_size))
        return false;
    const ImageSpace image = read_image_space(c.path);
    *volume = volume_name_of(image);
    return true;
}

DriveSpace check_image_setting(const ImageChoice& c)
{
    const os::PathInfo there = os::stat_path(c.path);
    if (there.error == ENOENT) {
        DisketteGeometry geometry{};
        return check_new_image(c, &geometry);
    }
    if (there.error != 0)
        return drive_failure(*c.setting, c.path, "", there.error);
    const ImageSpace image = read_image_space(c.path);
    return image.status == ImageSpace::ok ? DriveSpace{} : image_failure(c, image);
}

} // namespace media
