/*
 * Reads a diskette format from its setting text and decides whether a drive's free units and unit
 * size are ones a diskette can have. A format becomes a count of units and a unit size; the caller
 * takes off what is used and passes the rest to the judgement. The outcome is a DriveSpace
 * returned by value, with its texts copied in.
 */
#include "media/disk_format.h"
#include "os/ascii_case.h"
#include "media/fat_image.h"

#include <cinttypes>
#include <cstdio>

namespace media {

namespace {

constexpr std::uint64_t kMaxUnits = 32767;

// One decimal number of at least one digit, up to `*text`'s first non-digit.
bool parse_decimal(const char** text, std::uint64_t* out)
{
    const char* p = *text;
    std::uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        // Tested before the multiplication, which would wrap: 1844674407370955161 may still take a
        // final 5 (the 64-bit maximum), but not a 6.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    // No digit read, as with an empty part or a sign; the caller's pointer and number stay
    // untouched.
    if (p == *text)
        return false;
    *text = p;
    *out = value;
    return true;
}

DriveSpace space_of(DriveSpace::Status status, std::uint64_t free_units, std::uint64_t unit_bytes)
{
    DriveSpace space{};
    space.status = status;
    space.free_units = free_units;
    space.unit_bytes = unit_bytes;
    return space;
}

} // namespace

char drive_letter(int drive) { return static_cast<char>('A' + drive - 1); }

std::uint64_t units_of(std::uint64_t bytes, std::uint64_t unit_bytes)
{
    // Rounds up without a sum that could overflow: at 512 a unit, 1024 bytes give 1023 / 512 + 1 =
    // 2 and 1025 give 3. Zero is split off because 0 - 1 would wrap.
    return bytes == 0 ? 0 : (bytes - 1) / unit_bytes + 1;
}

constexpr FormatNameList kFormatNameList = list_standard_formats("UNITSxBYTES");
const char* const kFormatNames = kFormatNameList.text;

bool parse_disk_format(const char* text, DiskFormat* out)
{
    DisketteGeometry geometry{};
    if (standard_geometry(text, &geometry)) {
        *out = DiskFormat{geometry.data_clusters, geometry.cluster_bytes};
        return true;
    }
    DiskFormat format{};
    const char* p = text;
    // "9x512" gives 9, stops at the x, then gives 512 and must end there. A zero passes here, as
    // in "9x0", and is left to judge_space.
    if (!parse_decimal(&p, &format.units) || os::ascii_upper(*p) != 'X')
        return false;
    ++p;
    if (!parse_decimal(&p, &format.unit_bytes) || *p != '\0')
        return false;
    *out = format;
    return true;
}

DriveSpace judge_space(int drive, std::uint64_t free_units, std::uint64_t unit_bytes,
                       const char* format_text, const char* format_name)
{
    const bool units_fit = unit_bytes >= 1 && unit_bytes <= kMaxUnitBytes;
    // The free units count, not the format's total: 40000 units with 10000 used leave 30000, which
    // fits.
    if (units_fit && free_units <= kMaxUnits)
        return space_of(DriveSpace::ok, free_units, unit_bytes);

    DriveSpace space = space_of(DriveSpace::unfit, free_units, unit_bytes);
    const char letter = drive_letter(drive);
    char variable[] = "ZEB_FORMAT_?";
    // The last element is the NUL, so the one before it is the '?' that the letter replaces.
    variable[sizeof variable - 2] = letter;
    const char* name = format_name != nullptr ? format_name : variable;
    if (format_text == nullptr && !units_fit)
        std::snprintf(space.message, sizeof space.message,
                      "Drive %c: has units of %" PRIu64 " bytes, which no diskette has (1 to %" PRIu64 " bytes)",
                      letter, unit_bytes, kMaxUnitBytes);
    else if (format_text == nullptr)
        std::snprintf(space.message, sizeof space.message,
                      "Drive %c: has %" PRIu64 " free units of %" PRIu64 " bytes, more than a diskette holds", letter,
                      free_units, unit_bytes);
    else if (!units_fit)
        std::snprintf(space.message, sizeof space.message,
                      "Drive %c: %s=%.64s has units no diskette has (1 to %" PRIu64 " bytes)", letter, name,
                      format_text, kMaxUnitBytes);
    else
        std::snprintf(space.message, sizeof space.message,
                      "Drive %c: %s=%.64s has more free units than a diskette holds", letter, name, format_text);
    if (format_text == nullptr)
        std::snprintf(space.remedy, sizeof space.remedy, "set %s (e.g. %s=1.44M) to use it.", name, name);
    else
        std::snprintf(space.remedy, sizeof space.remedy, "set %s to a diskette format (e.g. %s=1.44M) to use it.", name,
                      name);
    return space;
}

DriveSpace unfit_space(const char* message, const char* remedy)
{
    DriveSpace space = space_of(DriveSpace::unfit, 0, 0);
    // Copied through "%s" because the message may hold a path, whose percent signs must not act as
    // a format.
    std::snprintf(space.message, sizeof space.message, "%s", message);
    std::snprintf(space.remedy, sizeof space.remedy, "%s", remedy);
    return space;
}

} // namespace media
