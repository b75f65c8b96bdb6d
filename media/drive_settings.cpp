/*
 * Turns the command line's options and the environment into a table of two drives and one first
 * number they share, then answers from it which path or number a diskette takes. Reading does not
 * stop at a bad value: the entry keeps what was given and what was wrong, and setting_failure
 * makes the message from it later. The table must be filled before use, so drive_setting and
 * set_drive_directory call read_drive_settings when nobody has. It is file-wide state without a
 * lock, and pointers to its entries see later changes.
 */
#include "media/drive_settings.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/numbered_name.h"
#include "os/paths.h"

namespace media {

namespace {

DriveSetting drives[kDrives];
bool drives_read = false;

// ZEB_FIRST_NUMBER, read with the drives.
struct FirstNumber {
    const char* name; // the setting, or its option
    bool is_ok;
    std::uint64_t value;
    char text[32]; // as given, cut to fit
};
FirstNumber first_number;

// The option's value where the command line gives one, else the
// environment's; null for unset or empty.
struct Source {
    const char* name;
    const char* value;
};
// A given option wins even when it is empty, so an empty --drive hides a set ZEB_DRIVE_A and the
// drive takes its default. The value returned is not a copy but points into the caller's or the
// environment's text.
Source setting_source(const char* variable, const char* option, const char* given)
{
    const char* value = given != nullptr ? given : std::getenv(variable);
    return {given != nullptr ? option : variable, value == nullptr || value[0] == '\0' ? nullptr : value};
}

void copy_cut(char* out, std::size_t out_size, const char* text)
{
    std::snprintf(out, out_size, "%s", text);
}

// Ends with either has_dir true and `dir` filled, or the reason in `problem`. It never sets
// has_dir to false, so the caller clears it first; letter and drive_name must be set already, as
// the messages quote them.
void init_directory(DriveSetting& d, const char* value, const char* cwd, int cwd_errno)
{
    const char letter = d.letter;
    if (value != nullptr) {
        d.is_default = false;
        copy_cut(d.setting, sizeof d.setting, value);
        // Only a relative value needs the current directory: without one, /mnt/a is still
        // resolved, against the root, while mnt/a is refused with the errno saved by the caller.
        if (value[0] != '/' && cwd == nullptr)
            std::snprintf(d.problem, sizeof d.problem,
                          "zeb: drive %c: %s=%.300s: the current directory cannot be read: %s",
                          letter, d.drive_name, value, std::strerror(cwd_errno));
        else if (!os::normalize_path(d.dir, sizeof d.dir, cwd == nullptr ? "/" : cwd, value))
            std::snprintf(d.problem, sizeof d.problem,
                          "zeb: drive %c: %s=%.300s: no full path can be formed of it"
                          " (longer than %zu bytes, or \"..\" above the root)",
                          letter, d.drive_name, value, os::kPathMax);
        else
            d.has_dir = true;
        return;
    }
    d.is_default = true;
    char name[] = "drive-?";
    name[6] = letter;
    if (cwd == nullptr)
        std::snprintf(d.problem, sizeof d.problem,
                      "zeb: drive %c: the current directory cannot be read: %s; set %s to an absolute directory",
                      letter, std::strerror(cwd_errno), d.drive_name);
    else if (!os::normalize_path(d.dir, sizeof d.dir, cwd, name))
        std::snprintf(d.problem, sizeof d.problem,
                      "zeb: drive %c: the full path of %s in the current directory is longer than %zu bytes;"
                      " set %s to a shorter directory",
                      letter, name, os::kPathMax, d.drive_name);
    else
        d.has_dir = true;
}

// A value that does not parse still counts as set: its text is kept so that setting_failure can
// quote it.
void init_format(DriveSetting& d, const char* value)
{
    if (value == nullptr)
        return;
    d.has_format = true;
    copy_cut(d.format_text, sizeof d.format_text, value);
    d.format_ok = parse_disk_format(value, &d.format);
}

// A '#' run in a name under /dev would number devices: a drive is one
// device, which holds each diskette in turn.
bool numbers_devices(const DriveSetting& d)
{
    // The slash after dev is among the five bytes compared, so /dev/sd# matches and /devices/d#
    // does not.
    return d.is_numbered && std::strncmp(d.dir, "/dev/", 5) == 0;
}

} // namespace

void read_drive_settings(const GivenSettings* given)
{
    static const char* const kDriveSettings[kDrives] = {"ZEB_DRIVE_A", "ZEB_DRIVE_B"};
    static const char* const kFormatSettings[kDrives] = {"ZEB_FORMAT_A", "ZEB_FORMAT_B"};
    const GivenSettings none{nullptr, nullptr, nullptr};
    const GivenSettings& g = given != nullptr ? *given : none;
    // The options speak for the first drive alone; the second takes its settings from the
    // environment.
    const char* const given_drives[kDrives] = {g.drive_a, nullptr};
    const char* const given_formats[kDrives] = {g.format_a, nullptr};
    char cwd[os::kPathBytes];
    const int cwd_errno = os::current_directory(cwd);
    // A failure here does not end the reading, since an absolute path can do without the current
    // directory.
    const bool has_cwd = cwd_errno == 0;
    for (int i = 0; i < kDrives; ++i) {
        DriveSetting& d = drives[i];
        // Clears what an earlier read left: the init functions set their flags on success but do
        // not reset them.
        d = DriveSetting{};
        d.letter = drive_letter(i + 1);
        const Source drive = setting_source(kDriveSettings[i], "--drive", given_drives[i]);
        const Source format = setting_source(kFormatSettings[i], "--format", given_formats[i]);
        d.drive_name = drive.name;
        d.format_name = format.name;
        init_directory(d, drive.value, has_cwd ? cwd : nullptr, cwd_errno);
        // Looks at `dir`, so it must follow init_directory.
        d.is_numbered = d.has_dir && is_numbered(d.dir);
        init_format(d, format.value);
    }
    const Source first = setting_source("ZEB_FIRST_NUMBER", "--first", g.first_number);
    first_number = FirstNumber{};
    first_number.name = first.name;
    // This copy is for messages and holds at most 31 bytes; the number is parsed from the full
    // value, so the cut does not change it.
    copy_cut(first_number.text, sizeof first_number.text, first.value == nullptr ? "" : first.value);
    first_number.is_ok = parse_first_number(first.value, &first_number.value);
    drives_read = true;
}

const DriveSetting* drive_setting(int drive)
{
    if (!drives_read)
        read_drive_settings();
    return drive >= 1 && drive <= kDrives ? &drives[drive - 1] : nullptr;
}

bool diskette_name(const DriveSetting& d, int diskette, char* out)
{
    // A bad first number stops numbered drives only; the others never use it.
    if (!d.has_dir || (d.is_numbered && !first_number.is_ok))
        return false;
    if (!d.is_numbered) {
        std::memcpy(out, d.dir, std::strlen(d.dir) + 1);
        return true;
    }
    return numbered_name(d.dir, diskette_number(first_number.value, diskette), out, os::kPathBytes);
}

bool number_in_name(const DriveSetting& d, int diskette, std::uint64_t* number)
{
    if (!d.is_numbered || !first_number.is_ok)
        return false;
    *number = diskette_number(first_number.value, diskette);
    return true;
}

void set_drive_directory(int drive, const char* value)
{
    // Without this, the first later call of drive_setting would read the settings and overwrite
    // the directory set here.
    if (!drives_read)
        read_drive_settings();
    if (drive < 1 || drive > kDrives)
        return;
    char cwd[os::kPathBytes];
    const int cwd_errno = os::current_directory(cwd);
    DriveSetting& d = drives[drive - 1];
    // Both fields are reset because init_directory writes only one of them: an old has_dir would
    // outlive a failure, and an old problem a success.
    d.has_dir = false;
    d.problem[0] = '\0';
    init_directory(d, value, cwd_errno == 0 ? cwd : nullptr, cwd_errno);
    d.is_numbered = d.has_dir && is_numbered(d.dir);
}

// Unlike number_in_name this cannot fail: diskette 3 of a drive that is not numbered gives 3.
std::uint64_t drive_number(const DriveSetting& d, int diskette)
{
    return d.is_numbered && first_number.is_ok ? diskette_number(first_number.value, diskette)
                                               : static_cast<std::uint64_t>(diskette);
}

// The default, 2847 units of 512 bytes (1457664 bytes), and the text in virtual_format_text
// describe one format, so they must change together. format_ok is not looked at here;
// new_diskette_format asks setting_failure first.
DiskFormat virtual_format(const DriveSetting& d) { return d.has_format ? d.format : DiskFormat{2847, 512}; }

const char* virtual_format_text(const DriveSetting& d) { return d.has_format ? d.format_text : "1.44M"; }

DriveSpace invalid_space()
{
    DriveSpace space{};
    space.status = DriveSpace::invalid;
    return space;
}

// The status is invalid even when nothing is wrong, so callers must test whether the message is
// empty, as bind_for does. The first failure found is the one reported, and the path comes first
// because the later tests on numbering mean something only once `dir` is filled.
DriveSpace setting_failure(const DriveSetting& d)
{
    DriveSpace space = invalid_space();
    if (!d.has_dir)
        copy_cut(space.message, sizeof space.message, d.problem);
    else if (d.has_format && !d.format_ok)
        std::snprintf(space.message, sizeof space.message, "zeb: drive %c: %s=%s is not a diskette format (%s)",
                      d.letter, d.format_name, d.format_text, kFormatNames);
    else if (numbers_devices(d))
        std::snprintf(space.message, sizeof space.message,
                      "zeb: drive %c: %s=%.300s: a diskette drive is not numbered; name its device, which holds"
                      " each diskette in turn",
                      d.letter, d.drive_name, d.setting);
    else if (d.is_numbered && !first_number.is_ok)
        std::snprintf(space.message, sizeof space.message,
                      "zeb: drive %c: %s=%s is not a diskette number (0 to %" PRIu64 ")", d.letter,
                      first_number.name, first_number.text, kFirstNumberMax);
    return space;
}

// `what` runs straight into the error text, so it must bring its own separator. The numbered case
// prints both the template and the diskette's path, each cut to 160 bytes instead of 300 to share
// the line.
DriveSpace drive_failure(const DriveSetting& d, const char* path, const char* what, int error)
{
    DriveSpace space = invalid_space();
    if (d.is_default)
        std::snprintf(space.message, sizeof space.message, "zeb: drive %c: %.300s: %s%s; set %s to a directory",
                      d.letter, path, what, std::strerror(error), d.drive_name);
    else if (d.is_numbered)
        std::snprintf(space.message, sizeof space.message, "zeb: drive %c: %s=%.160s: %.160s: %s%s",
                      d.letter, d.drive_name, d.setting, path, what, std::strerror(error));
    else
        std::snprintf(space.message, sizeof space.message, "zeb: drive %c: %s=%.300s: %s%s", d.letter,
                      d.drive_name, d.setting, what, std::strerror(error));
    return space;
}

} // namespace media
