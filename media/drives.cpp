#include "media/drives.h"

#include <cstdio>
#include <cstring>

#include "media/device_medium.h"
#include "media/directory_medium.h"
#include "media/drive_settings.h"
#include "media/fat_image.h"
#include "media/image_medium.h"
#include "media/name_settings.h"
#include "os/file_io.h"

namespace media {

namespace {

// A kind of medium: whether a drive's name for a diskette is one, and the
// kind's medium for the drive, bound to that name.
struct MediumKind {
    bool (*is_of_kind)(const DriveSetting& d, const char* path);
    Medium& (*medium_for)(int drive, int diskette, const DriveSetting& d, const char* path);
};

// A directory's medium is the same for every diskette of the drive.
Medium& directory_of(int drive, int, const DriveSetting& d, const char* path) { return directory_medium(drive, d, path); }

// The first kind that takes a name is the medium; a directory takes every
// name, so it comes last, and a block device comes before an image, which
// takes any existing file that is no directory.
constexpr MediumKind kKinds[] = {
    {is_device_medium, device_medium},
    {is_image_medium, image_medium},
    {is_directory_medium, directory_of},
};

// The media getdfree chose and has not let go of yet.
Medium* chosen[kDrives] = {};

// `number` is the diskette's number in the drive's names and labels.
Medium& bind(int drive, int number, const DriveSetting& d, const char* path)
{
    for (const MediumKind& kind : kKinds) {
        if (kind.is_of_kind(d, path))
            return kind.medium_for(drive, number, d, path);
    }
    return directory_of(drive, number, d, path); // not reached: the directory takes every name
}

// Numbers each numbered drive has passed over: a full medium's number goes
// to no diskette, so diskette #d takes the number d + passed - 1 on.
int passed_over[kDrives];

// The name of the medium that holds diskette #`diskette` in the drive.
bool medium_name(int drive, const DriveSetting& d, int diskette, char* out)
{
    return diskette_name(d, diskette + passed_over[drive - 1], out);
}

// The medium of the drive for the diskette, or why there is none: the
// setting's failure, or a name too long.
struct Bound {
    Medium* medium;
    DriveSpace refused;
};
Bound bind_for(int drive, int diskette)
{
    const DriveSetting* d = drive_setting(drive);
    DriveSpace space = invalid_space();
    if (d == nullptr) {
        std::snprintf(space.message, sizeof space.message, "zeb: there is no drive %d (only A: and B:)", drive);
        return {nullptr, space};
    }
    const DriveSpace refused = setting_failure(*d);
    if (refused.message[0] != '\0')
        return {nullptr, refused};
    const DriveSpace unnamed = name_setting_failure(drive, diskette + passed_over[drive - 1]);
    if (unnamed.message[0] != '\0')
        return {nullptr, unnamed};
    char path[os::kPathBytes];
    if (!medium_name(drive, *d, diskette, path)) {
        std::snprintf(space.message, sizeof space.message,
                      "zeb: drive %c: %s=%.300s: the name of diskette #%d is longer than %zu bytes", d->letter,
                      d->drive_name, d->setting, diskette, os::kPathMax);
        return {nullptr, space};
    }
    return {&bind(drive, diskette + passed_over[drive - 1], *d, path), DriveSpace{}};
}

} // namespace

void drives_init(const GivenSettings* given)
{
    read_drive_settings(given);
    read_name_settings();
    for (int& passed : passed_over)
        passed = 0;
}

DriveSpace getdfree(int drive, int diskette)
{
    release_drives();
    const Bound bound = bind_for(drive, diskette);
    if (bound.medium == nullptr)
        return bound.refused;
    chosen[drive - 1] = bound.medium;
    // Only a medium that is there can be full: a fresh one without room is
    // its format's fault, and every next number would be the same.
    const bool was_there = os::lstat_path(bound.medium->path()).error == 0;
    DriveSpace space = bound.medium->insert();
    const bool has_no_room = space.free_units == 0 || (space.counts_entries && space.free_entries == 0);
    if (space.status == DriveSpace::ok && has_no_room && was_there && drive_setting(drive)->is_numbered) {
        space.status = DriveSpace::no_room;
        std::snprintf(space.message, sizeof space.message, "%s", bound.medium->path());
    }
    return space;
}

void pass_over(int drive)
{
    if (drive >= 1 && drive <= kDrives)
        ++passed_over[drive - 1];
}

DriveSpace check_drive(int drive)
{
    const Bound bound = bind_for(drive, 1);
    return bound.medium == nullptr ? bound.refused : bound.medium->check_setting();
}

DriveSpace check_drive_names(int drive)
{
    const Bound bound = bind_for(drive, 1);
    return bound.medium == nullptr ? bound.refused : DriveSpace{};
}

bool new_diskette_format(int drive, DiskFormat* format)
{
    const DriveSetting* d = drive_setting(drive);
    char path[os::kPathBytes];
    if (d == nullptr || setting_failure(*d).message[0] != '\0' || !medium_name(drive, *d, 1, path))
        return false;
    if (is_device_medium(*d, path))
        return false; // each diskette in the drive brings its own
    if (is_image_medium(*d, path)) {
        if (!d->is_numbered && os::stat_path(path).error == 0)
            return false; // an image that is there brings its own geometry
    } else if (!is_virtual_directory(*d)) {
        return false; // a mounted file system's own units
    }
    *format = virtual_format(*d);
    return true;
}

DriveSpace fresh_space(int drive)
{
    const DriveSetting* d = drive_setting(drive);
    DriveSpace space{};
    const DiskFormat format = virtual_format(*d);
    space.free_units = format.units;
    space.unit_bytes = format.unit_bytes;
    char path[os::kPathBytes];
    DisketteGeometry geometry{};
    if (medium_name(drive, *d, 1, path) && (is_image_medium(*d, path) || is_device_medium(*d, path)) &&
        standard_geometry(virtual_format_text(*d), &geometry)) {
        space.counts_entries = true;
        space.free_entries = geometry.root_entries - (name_setting(drive).has_label ? 1 : 0);
    }
    return space;
}

Medium* medium_of(int drive, int diskette)
{
    Medium* medium = bind_for(drive, diskette).medium;
    if (medium != nullptr)
        chosen[drive - 1] = medium; // a call may take what the choice did not (a medium made later)
    return medium;
}

bool medium_number(int drive, int diskette, std::uint64_t* number)
{
    const DriveSetting* d = drive_setting(drive);
    return d != nullptr && number_in_name(*d, diskette + passed_over[drive - 1], number);
}

bool getdcwd(int drive, int diskette, char* out, std::size_t out_size)
{
    const DriveSetting* d = drive_setting(drive);
    char path[os::kPathBytes];
    if (d == nullptr || !medium_name(drive, *d, diskette, path))
        return false;
    const std::size_t len = std::strlen(path);
    if (out_size == 0 || len > out_size - 1)
        return false;
    std::memcpy(out, path, len + 1);
    return true;
}

void release_drives()
{
    for (Medium*& medium : chosen) {
        if (medium != nullptr)
            medium->release();
        medium = nullptr;
    }
}

void set_catalogue_path(const char* path) { set_directory_catalogue(path); }

bool is_image_drive(int drive, int diskette)
{
    const DriveSetting* d = drive_setting(drive);
    char path[os::kPathBytes];
    return d != nullptr && medium_name(drive, *d, diskette, path) && is_image_medium(*d, path);
}

} // namespace media
