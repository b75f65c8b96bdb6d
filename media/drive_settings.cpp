#include "media/drive_settings.h"

#include <cerrno>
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

void init_directory(DriveSetting& d, const char* value, const char* cwd, int cwd_errno)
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

void init_format(DriveSetting& d, const char* value)
{
    if (value == nullptr)
        return;
    d.has_format = true;
    copy_cut(d.format_text, sizeof d.format_text, value);
    d.format_ok = parse_disk_format(value, &d.format);
}

} // namespace

void read_drive_settings()
{
    static const char* const kDriveSettings[kDrives] = {"ZEB_DRIVE_A", "ZEB_DRIVE_B"};
    static const char* const kFormatSettings[kDrives] = {"ZEB_FORMAT_A", "ZEB_FORMAT_B"};
    char cwd[os::kPathBytes];
    const int cwd_errno = os::current_directory(cwd);
    const bool has_cwd = cwd_errno == 0;
    for (int i = 0; i < kDrives; ++i) {
        DriveSetting& d = drives[i];
        d = DriveSetting{};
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

const DriveSetting* drive_setting(int drive)
{
    if (!drives_read)
        read_drive_settings();
    return drive >= 1 && drive <= kDrives ? &drives[drive - 1] : nullptr;
}

bool diskette_name(const DriveSetting& d, int diskette, char* out)
{
    if (!d.has_dir || (d.is_numbered && !first_number.is_ok))
        return false;
    if (!d.is_numbered) {
        std::memcpy(out, d.dir, std::strlen(d.dir) + 1);
        return true;
    }
    return numbered_name(d.dir, diskette_number(first_number.value, diskette), out, os::kPathBytes);
}

std::uint64_t drive_number(const DriveSetting& d, int diskette)
{
    return d.is_numbered && first_number.is_ok ? diskette_number(first_number.value, diskette)
                                               : static_cast<std::uint64_t>(diskette);
}

DiskFormat virtual_format(const DriveSetting& d) { return d.has_format ? d.format : DiskFormat{2847, 512}; }

const char* virtual_format_text(const DriveSetting& d) { return d.has_format ? d.format_text : "1.44M"; }

DriveSpace invalid_space()
{
    DriveSpace space{};
    space.status = DriveSpace::invalid;
    return space;
}

DriveSpace setting_failure(const DriveSetting& d)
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

DriveSpace drive_failure(const DriveSetting& d, const char* path, const char* what, int error)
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

} // namespace media
