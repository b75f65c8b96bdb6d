#include "media/drives.h"

#include <cstdio>
#include <cstring>

#include "media/directory_medium.h"
#include "media/drive_settings.h"
#include "media/image_medium.h"
#include "media/name_settings.h"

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
// name, so it comes last.
constexpr MediumKind kKinds[] = {
    {is_image_medium, image_medium},
    {is_directory_medium, directory_of},
};

// The media getdfree chose and has not let go of yet.
Medium* chosen[kDrives] = {};

Medium& bind(int drive, int diskette, const DriveSetting& d, const char* path)
{
    for (const MediumKind& kind : kKinds) {
        if (kind.is_of_kind(d, path))
            return kind.medium_for(drive, diskette, d, path);
    }
    return directory_of(drive, diskette, d, path); // not reached: the directory takes every name
}

} // namespace

void drives_init()
{
    read_drive_settings();
    read_name_settings();
}

DriveSpace getdfree(int drive, int diskette)
{
    release_drives();
    const DriveSetting* d = drive_setting(drive);
    if (d == nullptr) {
        DriveSpace space = invalid_space();
        std::snprintf(space.message, sizeof space.message, "zeb: there is no drive %d (only A: and B:)", drive);
        return space;
    }
    const DriveSpace refused = setting_failure(*d);
    if (refused.message[0] != '\0')
        return refused;
    const DriveSpace unnamed = name_setting_failure(drive, diskette);
    if (unnamed.message[0] != '\0')
        return unnamed;
    char path[os::kPathBytes];
    if (!diskette_name(*d, diskette, path)) {
        DriveSpace space = invalid_space();
        std::snprintf(space.message, sizeof space.message,
                      "zeb: drive %c: ZEB_DRIVE_%c=%.300s: the name of diskette #%d is longer than %zu bytes", d->letter,
                      d->letter, d->setting, diskette, os::kPathMax);
        return space;
    }
    Medium& medium = bind(drive, diskette, *d, path);
    chosen[drive - 1] = &medium;
    return medium.insert();
}

Medium* medium_of(int drive, int diskette)
{
    const DriveSetting* d = drive_setting(drive);
    char path[os::kPathBytes];
    if (d == nullptr || !diskette_name(*d, diskette, path))
        return nullptr;
    Medium& medium = bind(drive, diskette, *d, path);
    chosen[drive - 1] = &medium; // a call may take what the choice did not (a medium made later)
    return &medium;
}

bool getdcwd(int drive, int diskette, char* out, std::size_t out_size)
{
    const DriveSetting* d = drive_setting(drive);
    char path[os::kPathBytes];
    if (d == nullptr || !diskette_name(*d, diskette, path))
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
    return d != nullptr && diskette_name(*d, diskette, path) && is_image_medium(*d, path);
}

} // namespace media
