// How a drive names its files and its diskettes: ZEB_NAMES_A / ZEB_NAMES_B
// (long, the default, or dos: plain unique 8.3 names) and ZEB_LABEL_A /
// ZEB_LABEL_B (a volume label for FAT media, '#' runs standing for the
// number as in numbered drives). Read from the environment with the drives'
// settings; an option that sets them goes through the same functions, so
// the values are judged in one place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/disk_format.h"
#include "media/fat_root.h"

namespace media {

enum class NamesMode { long_names, dos };

constexpr std::size_t kLabelTemplateBytes = 64;

struct NameSetting {
    NamesMode names;
    bool has_label;
    char label_template[kLabelTemplateBytes]; // as given; meaningful with has_label
    char label_source[32];                    // the setting that gave it
    char problem[320]; // the invalid drive's line for a value refused, "" when both are sound
};

// Both drives' settings from the environment; an empty one counts as unset.
void read_name_settings();

// Drive 1 (A:) or 2 (B:) takes `value` (null or "": the default), which
// `source` names in a refusal ("ZEB_NAMES_A", "--names"). A value refused
// leaves the drive's problem set.
void set_names_mode(int drive, const char* value, const char* source);
void set_label_template(int drive, const char* value, const char* source);

// The drive's settings; read from the environment first if nobody has.
const NameSetting& name_setting(int drive);

// The label of the drive's diskette whose number is `number`, into `label`:
// false when the drive has none; `problem` (problem_size bytes) is set and
// false returned when the number makes it longer than a label holds.
bool diskette_label(int drive, std::uint64_t number, char (&label)[kLabelBytes], char* problem,
                    std::size_t problem_size);

// Why the drive's diskette #`diskette` cannot be named as set: the invalid
// drive's line, or an empty message.
DriveSpace name_setting_failure(int drive, int diskette);

// The root entries a file of `name` takes on a FAT medium of the drive: one
// for a DOS name; in long mode those of the name it is stored under (the
// name mtools lists back), their most when mtools may transliterate it.
int entries_for_name(int drive, const char* name);

} // namespace media
