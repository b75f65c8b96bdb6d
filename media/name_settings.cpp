/*
 * Keeps one naming setting per drive in a static table and answers from it how files and diskettes
 * are to be named. Each value, whether from the environment or a caller, is judged by one of two
 * setters, which store it or leave a refusal line in the drive's problem text. Readers go through
 * name_setting, which loads the environment on first use. That load resets every drive's entry, so
 * a caller with values of its own has to run read_name_settings before the setters.
 */
#include "media/name_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/drive_settings.h"
#include "media/fat_directory.h"
#include "media/fat_name.h"
#include "media/numbered_name.h"
#include "os/ascii_case.h"

namespace media {

namespace {

NameSetting settings[kDrives];
bool is_read = false;

// What a label may hold besides capital letters, digits and inner blanks:
// the characters that mlabel keeps as they are ('#' stands for the number).
constexpr char kLabelPunctuation[] = "!$%&'()-@_`{}~";

// Shown in the refusal of a label; its characters repeat kLabelPunctuation, so the two change
// together.
constexpr char kLabelRule[] =
    "up to 11 of A-Z, 0-9, inner blanks and !$%&'()-@_`{}~, with # runs for the diskette's number";

bool is_label_char(char c)
{
    // strchr also finds the terminating NUL, so c must not be NUL; is_label_template passes only
    // characters before the end.
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           std::strchr(kLabelPunctuation, c) != nullptr;
}

const char* env_value(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr || value[0] == '\0' ? nullptr : value;
}

// Whether the template makes labels of FAT's label set, the shortest (each
// '#' run as wide as itself) within 11 characters.
bool is_label_template(const char* text)
{
    const std::size_t length = std::strlen(text);
    if (length == 0 || length > 11 || text[0] == ' ' || text[length - 1] == ' ')
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] != '#' && !is_label_char(text[i]))
            return false;
    }
    return true;
}

} // namespace

void read_name_settings()
{
    static const char* const kNames[kDrives] = {"ZEB_NAMES_A", "ZEB_NAMES_B"};
    static const char* const kLabels[kDrives] = {"ZEB_LABEL_A", "ZEB_LABEL_B"};
    is_read = true;
    for (int drive = 1; drive <= kDrives; ++drive) {
        // The setters write problem only on a refusal and do not clear it, so it is emptied here.
        // When both values are refused, the label's line replaces the one for names.
        settings[drive - 1] = NameSetting{};
        set_names_mode(drive, env_value(kNames[drive - 1]), kNames[drive - 1]);
        set_label_template(drive, env_value(kLabels[drive - 1]), kLabels[drive - 1]);
    }
}

void set_names_mode(int drive, const char* value, const char* source)
{
    NameSetting& s = settings[drive - 1];
    // Set before the value is judged, so a refused one leaves long names in force.
    s.names = NamesMode::long_names;
    if (value == nullptr || value[0] == '\0' || os::equal_ignoring_case(value, "long"))
        return;
    if (os::equal_ignoring_case(value, "dos")) {
        s.names = NamesMode::dos;
        return;
    }
    std::snprintf(s.problem, sizeof s.problem, "zeb: drive %c: %s=%.64s is not a way of naming files (long or dos)",
                  drive_letter(drive), source, value);
}

void set_label_template(int drive, const char* value, const char* source)
{
    NameSetting& s = settings[drive - 1];
    s.has_label = false;
    s.label_template[0] = '\0';
    if (value == nullptr || value[0] == '\0')
        return;
    if (!is_label_template(value)) {
        std::snprintf(s.problem, sizeof s.problem, "zeb: drive %c: %s=%.64s is not a volume label (%s)",
                      drive_letter(drive), source, value, kLabelRule);
        return;
    }
    s.has_label = true;
    std::snprintf(s.label_template, sizeof s.label_template, "%s", value);
    // Copied because diskette_label names the source later, when the caller's string may be gone;
    // 31 characters are kept at most.
    std::snprintf(s.label_source, sizeof s.label_source, "%s", source);
}

const NameSetting& name_setting(int drive)
{
    if (!is_read)
        read_name_settings();
    return settings[drive - 1];
}

bool diskette_label(int drive, std::uint64_t number, char (&label)[kLabelBytes], char* problem,
                    std::size_t problem_size)
{
    const NameSetting& s = name_setting(drive);
    problem[0] = '\0';
    if (!s.has_label)
        return false;
    constexpr std::size_t kLabelChars = 11; // the template's characters are all ASCII
    // numbered_name alone would let up to 33 characters through, the size of label less its NUL.
    // BACKUP#### passes as a template: 12345 makes it BACKUP12345, 11 characters, while 123456
    // makes 12 and is refused.
    if (numbered_name(s.label_template, number, label, sizeof label) && std::strlen(label) <= kLabelChars)
        return true;
    std::snprintf(problem, problem_size,
                  "zeb: drive %c: %s=%s gives number %llu a label longer than 11 characters", drive_letter(drive),
                  s.label_source, s.label_template, static_cast<unsigned long long>(number));
    return false;
}

DriveSpace name_setting_failure(int drive, int diskette)
{
    DriveSpace space = invalid_space();
    const NameSetting& s = name_setting(drive);
    if (s.problem[0] != '\0') {
        std::snprintf(space.message, sizeof space.message, "%s", s.problem);
        return space;
    }
    const DriveSetting* d = drive_setting(drive);
    char label[kLabelBytes];
    // The result is not needed: message is emptied first and filled only for a label too long,
    // whereas false also stands for a drive without a template.
    if (d != nullptr)
        diskette_label(drive, drive_number(*d, diskette), label, space.message, sizeof space.message);
    return space;
}

int entries_for_name(int drive, const char* name)
{
    if (name_setting(drive).names == NamesMode::dos)
        return 1;
    if (check_fat_name(name) != FatNameFault::none)
        return long_name_entries(name);
    // A name mtools lists otherwise is stored as listed, which it keeps.
    const FatNaming naming = fat_naming(name);
    return naming.is_known && !naming.is_exact ? fat_naming(naming.listed).entries : naming.entries;
}

} // namespace media
