// Drives A: and B:: their settings (ZEB_DRIVE_x, ZEB_FORMAT_x,
// ZEB_FIRST_NUMBER), the name of each diskette, and its free space, from
// statvfs, a virtual diskette format, or a diskette image.
#include "media/drives.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "media/disk_format.h"
#include "media/fat_image.h"
#include "media/image_file.h"
#include "media/numbered_name.h"
#include "os/file_io.h"
#include "os/paths.h"
#include "os/retrying.h"

namespace media {

namespace {

// Closing a directory that was only read loses nothing, so a failed close
// needs no reaction; the result is taken all the same.
void close_dir(DIR* dir)
{
    const int rc = closedir(dir);
    static_cast<void>(rc);
}

// ---- drives ----

constexpr int kDrives = 2;

struct Drive {
    char letter;
    bool is_default;           // ZEB_DRIVE_x unset or empty
    char setting[os::kPathBytes];  // ZEB_DRIVE_x as given, cut to fit
    bool has_dir;              // `dir` holds the drive's full path
    char dir[os::kPathBytes];      // with its '#' runs, when numbered
    bool is_numbered;          // a '#' in the last component of `dir`
    char problem[512];         // why no full path could be formed
    bool has_format;           // ZEB_FORMAT_x set and not empty
    bool format_ok;
    char format_text[64];      // ZEB_FORMAT_x as given, cut to fit
    DiskFormat format;
};

Drive drives[kDrives];
bool drives_read = false;

// ZEB_FIRST_NUMBER, read with the drives.
struct FirstNumber {
    bool is_ok;
    std::uint64_t value;
    char text[32]; // as given, cut to fit
};
FirstNumber first_number;

const char* setting_value(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr || value[0] == '\0' ? nullptr : value;
}

void copy_cut(char* out, std::size_t out_size, const char* text)
{
    std::snprintf(out, out_size, "%s", text);
}

bool current_directory(char* out)
{
    return getcwd(out, os::kPathBytes) != nullptr;
}

void init_directory(Drive& d, const char* value, const char* cwd, int cwd_errno)
{
    const char letter = d.letter;
    if (value != nullptr) {
        d.is_default = false;
        copy_cut(d.setting, sizeof d.setting, value);
        if (value[0] != '/' && cwd == nullptr)
            std::snprintf(d.problem, sizeof d.problem,
                          "zeb: drive %c: ZEB_DRIVE_%c=%.300s: the current directory cannot be read: %s",
                          letter, letter, value, std::strerror(cwd_errno));
        else if (!os::normalize_path(d.dir, sizeof d.dir, cwd == nullptr ? "/" : cwd, value))
            std::snprintf(d.problem, sizeof d.problem,
                          "zeb: drive %c: ZEB_DRIVE_%c=%.300s: no full path can be formed of it"
                          " (longer than %zu bytes, or \"..\" above the root)",
                          letter, letter, value, os::kPathMax);
        else
            d.has_dir = true;
        return;
    }
    d.is_default = true;
    char name[] = "drive-?";
    name[6] = letter;
    if (cwd == nullptr)
        std::snprintf(d.problem, sizeof d.problem,
                      "zeb: drive %c: the current directory cannot be read: %s; set ZEB_DRIVE_%c to an absolute directory",
                      letter, std::strerror(cwd_errno), letter);
    else if (!os::normalize_path(d.dir, sizeof d.dir, cwd, name))
        std::snprintf(d.problem, sizeof d.problem,
                      "zeb: drive %c: the full path of %s in the current directory is longer than %zu bytes;"
                      " set ZEB_DRIVE_%c to a shorter directory",
                      letter, name, os::kPathMax, letter);
    else
        d.has_dir = true;
}

void init_format(Drive& d, const char* value)
{
    if (value == nullptr)
        return;
    d.has_format = true;
    copy_cut(d.format_text, sizeof d.format_text, value);
    d.format_ok = parse_disk_format(value, &d.format);
}

void ensure_drives()
{
    if (!drives_read)
        drives_init();
}

Drive* drive_of(int drive)
{
    ensure_drives();
    return drive >= 1 && drive <= kDrives ? &drives[drive - 1] : nullptr;
}

DriveSpace invalid_space()
{
    DriveSpace space{};
    space.status = DriveSpace::invalid;
    space.free_units = 0;
    space.unit_bytes = 0;
    space.message[0] = '\0';
    return space;
}

// The invalid drive's line for a failed step on `path`, the drive's
// directory: the setting to mend, or for a default drive the setting that
// replaces it; a numbered drive's line names the diskette's name too.
DriveSpace directory_failure(const Drive& d, const char* path, const char* what, int error)
{
    DriveSpace space = invalid_space();
    if (d.is_default)
        std::snprintf(space.message, sizeof space.message, "zeb: drive %c: %.300s: %s%s; set ZEB_DRIVE_%c to a directory",
                      d.letter, path, what, std::strerror(error), d.letter);
    else if (d.is_numbered)
        std::snprintf(space.message, sizeof space.message, "zeb: drive %c: ZEB_DRIVE_%c=%.160s: %.160s: %s%s",
                      d.letter, d.letter, d.setting, path, what, std::strerror(error));
    else
        std::snprintf(space.message, sizeof space.message, "zeb: drive %c: ZEB_DRIVE_%c=%.300s: %s%s", d.letter,
                      d.letter, d.setting, what, std::strerror(error));
    return space;
}

// A default or numbered drive's directory comes into being when the drive
// is chosen; only the last component is made.
bool make_directory(const char* path, int* error)
{
    int rc;
    do {
        rc = mkdir(path, 0777);
    } while (rc != 0 && errno == EINTR);
    *error = errno;
    return rc == 0 || errno == EEXIST;
}

bool is_directory(const char* path, int* error)
{
    struct stat st;
    if (os::fstatat_retrying(AT_FDCWD, path, &st, 0) != 0) {
        *error = errno;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = ENOTDIR;
        return false;
    }
    return true;
}

// How the tree's directories are opened for reading.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Adds to `used` the units that the tree of directory `fd` holds: each
// regular file in whole units, one per subdirectory; links are not
// followed. Takes over `fd`. False with `*error` when a part cannot be read.
bool add_tree_units(int fd, std::uint64_t unit_bytes, std::uint64_t* used, int* error)
{
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        *error = errno;
        const int rc = close(fd); // read-only: nothing to lose
        static_cast<void>(rc);
        return false;
    }
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            ok = errno == 0;
            *error = errno;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st;
        if (os::fstatat_retrying(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) // gone since the directory was read
                continue;
            ok = false;
            *error = errno;
            break;
        }
        if (S_ISREG(st.st_mode)) {
            *used = saturating_add(*used, units_of(static_cast<std::uint64_t>(st.st_size), unit_bytes));
        } else if (S_ISDIR(st.st_mode)) {
            *used = saturating_add(*used, 1);
            // A directory the program may not read (lost+found on a real
            // diskette) counts its one unit; what it holds cannot be known.
            const int sub = os::open_retrying(fd, name, kDirectoryFlags | O_NOFOLLOW, 0);
            if (sub < 0) {
                if (errno == EACCES)
                    continue;
                *error = errno;
                ok = false;
                break;
            }
            if (!add_tree_units(sub, unit_bytes, used, error)) {
                ok = false;
                break;
            }
        }
    }
    close_dir(dir);
    return ok;
}

DriveSpace virtual_space(int drive, const Drive& d, const char* path)
{
    const DiskFormat format = d.has_format ? d.format : DiskFormat{2847, 512};
    const char* format_text = d.has_format ? d.format_text : "1.44M";
    if (format.unit_bytes == 0 || format.unit_bytes > kMaxUnitBytes)
        return judge_space(drive, format.units, format.unit_bytes, format_text);
    int error = 0;
    const int fd = os::open_retrying(AT_FDCWD, path, kDirectoryFlags, 0);
    if (fd < 0)
        return directory_failure(d, path, "cannot read its contents: ", errno);
    std::uint64_t used = 0;
    if (!add_tree_units(fd, format.unit_bytes, &used, &error))
        return directory_failure(d, path, "cannot read its contents: ", error);
    const std::uint64_t free_units = format.units > used ? format.units - used : 0;
    return judge_space(drive, free_units, format.unit_bytes, format_text);
}

DriveSpace file_system_space(int drive, const Drive& d, const char* path)
{
    struct statvfs vfs;
    int rc;
    do {
        rc = statvfs(path, &vfs);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return directory_failure(d, path, "", errno);
    return judge_space(drive, static_cast<std::uint64_t>(vfs.f_bavail), static_cast<std::uint64_t>(vfs.f_frsize),
                       nullptr);
}

// The drive's name for diskette #`diskette` (from 1): its directory, with
// the number in the '#' runs when it is numbered. False when that is longer
// than the path limit.
bool resolve(const Drive& d, int diskette, char* out)
{
    if (!d.is_numbered) {
        std::memcpy(out, d.dir, std::strlen(d.dir) + 1);
        return true;
    }
    return numbered_name(d.dir, diskette_number(first_number.value, diskette), out, os::kPathBytes);
}

// Why drive `d` cannot be used at all, before its name is resolved: the
// invalid drive's line, or an empty message.
DriveSpace setting_failure(const Drive& d)
{
    DriveSpace space = invalid_space();
    if (!d.has_dir)
        copy_cut(space.message, sizeof space.message, d.problem);
    else if (d.has_format && !d.format_ok)
        std::snprintf(space.message, sizeof space.message, "zeb: drive %c: ZEB_FORMAT_%c=%s is not a diskette format (%s)",
                      d.letter, d.letter, d.format_text, kFormatNames);
    else if (d.is_numbered && !first_number.is_ok)
        std::snprintf(space.message, sizeof space.message,
                      "zeb: drive %c: ZEB_FIRST_NUMBER=%s is not a diskette number (0 to %" PRIu64 ")", d.letter,
                      first_number.text, kFirstNumberMax);
    return space;
}

DriveSpace directory_space(int drive, const Drive& d, const char* path)
{
    int error = 0;
    if ((d.is_default || d.is_numbered) && !make_directory(path, &error))
        return directory_failure(d, path, "cannot be created: ", error);
    if (!is_directory(path, &error))
        return directory_failure(d, path, "", error);
    const os::StaleTemps stale = os::remove_stale_temps(path);
    const bool is_virtual = d.is_default || d.is_numbered || d.has_format;
    DriveSpace space = is_virtual ? virtual_space(drive, d, path) : file_system_space(drive, d, path);
    space.stale = stale;
    return space;
}

// An existing image's free clusters as the drive's units, or why they do
// not fit the program's counters: no format setting changes them, so the
// notice names the image instead.
DriveSpace judge_image(int drive, const Drive& d, const char* path, const ImageSpace& image)
{
    DriveSpace space = judge_space(drive, image.free_clusters, image.cluster_bytes, nullptr);
    if (space.status == DriveSpace::ok)
        return space;
    if (image.cluster_bytes > kMaxUnitBytes)
        std::snprintf(space.message, sizeof space.message,
                      "Drive %c: %.200s has clusters of %" PRIu64 " bytes, which no diskette has (1 to %" PRIu64
                      " bytes); set ZEB_DRIVE_%c to a diskette's image.",
                      d.letter, path, image.cluster_bytes, kMaxUnitBytes, d.letter);
    else
        std::snprintf(space.message, sizeof space.message,
                      "Drive %c: %.200s has %" PRIu64 " free clusters, more than a diskette holds;"
                      " set ZEB_DRIVE_%c to a diskette's image.",
                      d.letter, path, image.free_clusters, d.letter);
    return space;
}

constexpr FormatNameList kStandardFormatNames = list_standard_formats(nullptr);

// A missing image comes into being, formatted in the drive's format.
DriveSpace make_missing_image(const Drive& d, const char* path)
{
    const char* format_text = d.has_format ? d.format_text : "1.44M";
    DisketteGeometry geometry{};
    DriveSpace space = invalid_space();
    if (!standard_geometry(format_text, &geometry)) {
        std::snprintf(space.message, sizeof space.message,
                      "zeb: drive %c: ZEB_FORMAT_%c=%s cannot format the new image %.200s (%s)", d.letter,
                      d.letter, format_text, path, kStandardFormatNames.text);
        return space;
    }
    char why[256];
    if (!make_image(path, geometry, why, sizeof why)) {
        std::snprintf(space.message, sizeof space.message, "zeb: drive %c: ZEB_DRIVE_%c=%.160s: %.160s: %.150s",
                      d.letter, d.letter, d.setting, path, why);
        return space;
    }
    space.status = DriveSpace::ok;
    return space;
}

// A drive whose name is a diskette image: the stale temporary copies beside
// it go first, as in a directory; a missing image is made; an existing one
// is only read, and one without a FAT12/FAT16 file system is never written.
DriveSpace image_space(int drive, const Drive& d, const char* path)
{
    char dir[os::kPathBytes];
    char name[os::kNameBytes];
    os::split_path(path, dir, name);
    const os::StaleTemps stale = os::remove_stale_temps(dir[0] == '\0' ? "." : dir);
    const os::PathInfo there = os::stat_path(path);
    if (there.error != 0) {
        if (there.error != ENOENT)
            return directory_failure(d, path, "", there.error);
        const DriveSpace made = make_missing_image(d, path);
        if (made.status != DriveSpace::ok)
            return made;
    }
    const ImageSpace image = read_image_space(path);
    if (image.status == ImageSpace::failed)
        return directory_failure(d, path, "", image.error);
    if (image.status == ImageSpace::not_image) {
        DriveSpace space = invalid_space();
        std::snprintf(space.message, sizeof space.message,
                      "zeb: drive %c: ZEB_DRIVE_%c=%.160s: %.160s is no FAT12 or FAT16 diskette image (%s)", d.letter,
                      d.letter, d.setting, path,
                      image.fault == BootSectorFault::none ? "shorter than its file system"
                                                           : boot_sector_fault_text(image.fault));
        return space;
    }
    DriveSpace space = judge_image(drive, d, path, image);
    space.stale = stale;
    return space;
}

bool is_regular_file(const char* path)
{
    const os::PathInfo info = os::stat_path(path);
    return info.error == 0 && info.kind == os::FileKind::regular;
}

bool is_image(const Drive& d, const char* path)
{
    return !d.is_default && (is_image_name(path) || is_regular_file(path));
}

} // namespace

void drives_init()
{
    static const char* const kDriveSettings[kDrives] = {"ZEB_DRIVE_A", "ZEB_DRIVE_B"};
    static const char* const kFormatSettings[kDrives] = {"ZEB_FORMAT_A", "ZEB_FORMAT_B"};
    char cwd[os::kPathBytes];
    const bool has_cwd = current_directory(cwd);
    const int cwd_errno = has_cwd ? 0 : errno;
    for (int i = 0; i < kDrives; ++i) {
        Drive& d = drives[i];
        d = Drive{};
        d.letter = drive_letter(i + 1);
        init_directory(d, setting_value(kDriveSettings[i]), has_cwd ? cwd : nullptr, cwd_errno);
        d.is_numbered = d.has_dir && is_numbered(d.dir);
        init_format(d, setting_value(kFormatSettings[i]));
    }
    const char* first = setting_value("ZEB_FIRST_NUMBER");
    first_number = FirstNumber{};
    copy_cut(first_number.text, sizeof first_number.text, first == nullptr ? "" : first);
    first_number.is_ok = parse_first_number(first, &first_number.value);
    drives_read = true;
}

DriveSpace getdfree(int drive, int diskette)
{
    const Drive* d = drive_of(drive);
    if (d == nullptr) {
        DriveSpace space = invalid_space();
        std::snprintf(space.message, sizeof space.message, "zeb: there is no drive %d (only A: and B:)", drive);
        return space;
    }
    const DriveSpace refused = setting_failure(*d);
    if (refused.message[0] != '\0')
        return refused;
    char path[os::kPathBytes];
    if (!resolve(*d, diskette, path)) {
        DriveSpace space = invalid_space();
        std::snprintf(space.message, sizeof space.message,
                      "zeb: drive %c: ZEB_DRIVE_%c=%.300s: the name of diskette #%d is longer than %zu bytes", d->letter,
                      d->letter, d->setting, diskette, os::kPathMax);
        return space;
    }
    return is_image(*d, path) ? image_space(drive, *d, path) : directory_space(drive, *d, path);
}

bool is_image_drive(int drive, int diskette)
{
    const Drive* d = drive_of(drive);
    char path[os::kPathBytes];
    return d != nullptr && getdcwd(drive, diskette, path, sizeof path) && is_image(*d, path);
}

bool getdcwd(int drive, int diskette, char* out, std::size_t out_size)
{
    const Drive* d = drive_of(drive);
    char path[os::kPathBytes];
    if (d == nullptr || !d->has_dir || (d->is_numbered && !first_number.is_ok) || !resolve(*d, diskette, path))
        return false;
    const std::size_t len = std::strlen(path);
    if (out_size == 0 || len > out_size - 1)
        return false;
    std::memcpy(out, path, len + 1);
    return true;
}

} // namespace media
