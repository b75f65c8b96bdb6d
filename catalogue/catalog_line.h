// The catalogue's text: one tab-separated line per file copied or accepted,
// under a header line naming the columns and a '#' comment line before it
// that says how fields are escaped (readers skip such lines). Names, paths
// and labels are bytes, with tab, CR, LF and backslash written \t \r \n \\.
// The lines of the first catalogues (ten columns, no medium's number,
// serial or label) are still read. Pure: no system calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/fat_volume.h"
#include "os/directories.h"
#include "os/limits.h"
#include "os/sha256.h"

namespace catalogue {

constexpr char kCatalogLead[] =
    "# destination, name, source and label escaped: \\t tab, \\r CR, \\n LF, \\\\ backslash\n"
    "diskette\tdrive\tdestination\tdestination_id\tname\tsize\tunits\tsource\tsha256\tnumber\tserial\tlabel\t"
    "action\n";
constexpr std::size_t kCatalogLeadLength = sizeof kCatalogLead - 1;
constexpr std::size_t first_line_length(const char* text)
{
    std::size_t n = 0;
    while (text[n] != '\n')
        ++n;
    return n + 1;
}
constexpr std::size_t kCatalogCommentLength = first_line_length(kCatalogLead);
constexpr const char* kCatalogHeader = kCatalogLead + kCatalogCommentLength;
constexpr std::size_t kCatalogHeaderLength = kCatalogLeadLength - kCatalogCommentLength;
constexpr int kCatalogColumns = 13;

// The header of the first catalogues, whose last column named the escapes.
constexpr char kFirstCatalogHeader[] =
    "diskette\tdrive\tdestination\tdestination_id\tname\tsize\tunits\tsource\tsha256\t"
    "action (destination, name, source escaped: \\t tab, \\r CR, \\n LF, \\\\ backslash)\n";
constexpr int kFirstCatalogColumns = 10;

enum class LineFormat { none, first, current };

// The longest line, its line break included: every name, path and label
// byte escaped but the paths' leading '/', every number at its widest, a
// digest and the longest action.
constexpr std::size_t kEscapedPathMax = 1 + 2 * (os::kPathMax - 1);
constexpr std::size_t kCatalogLineMax = 10 + 1 + kEscapedPathMax + (16 + 1 + 16) + 2 * os::kNameMax + 20 + 20 +
                                        kEscapedPathMax + 2 * os::kSha256Bytes + 20 + (media::kSerialTextBytes - 1) +
                                        2 * media::kLabelMax + sizeof "accepted" - 1 + kCatalogColumns;

// rebuilt: a copy made again from its source by --rebuild, for the diskette
// of the run that last wrote one of that number before the line.
enum class CatalogAction { written, moved, accepted, rebuilt };

// One line's fields. Built from the run's tables when writing; pointing
// into the line's own buffer, unescaped, when parsed.
struct CatalogLine {
    std::uint32_t diskette;
    char drive;              // 'A' or 'B'
    const char* destination; // full path of the drive's directory or image
    os::VolumeId volume;
    const char* name;        // as written in the destination, no '/'
    std::uint64_t size;      // bytes
    std::uint64_t units;     // allocation units
    const char* source;      // full path
    const char* sha256;      // 64 lower-case hex digits; "" for accepted
    CatalogAction action;
    // What tells the medium: the number in its numbered name, the FAT
    // volume serial and label. None in the first format.
    bool has_number = false;
    std::uint64_t number = 0;
    bool has_serial = false;
    std::uint32_t serial = 0;
    const char* label = ""; // UTF-8 as read from the medium, at most media::kLabelMax bytes
};

constexpr std::size_t kNoRoom = SIZE_MAX;

// `field` with its tab, CR, LF and backslash bytes escaped, NUL-terminated
// in `out`: its length, or kNoRoom (out untouched beyond out_size).
std::size_t escape_field(const char* field, char* out, std::size_t out_size);

// Undoes escape_field in place. False on a backslash not followed by t, r,
// n or a backslash, and on a raw tab, CR or LF.
bool unescape_field(char* field);

// The line of `line` in the current format, its line break included, in
// `out`: its length, or 0 when a field is out of bounds (see parse_line) or
// out is too small.
std::size_t format_line(const CatalogLine& line, char* out, std::size_t out_size);

enum class LineError {
    none, columns, diskette, drive, destination, volume, name, size, units, source, sha256, number, serial, label,
    action
};
const char* line_error_text(LineError error); // "bad size", ...

// Parses one line (`length` bytes, no line break, NUL at text[length]) in
// place, in `format`: exactly its columns; numbers decimal, identity as
// DEV:FSID in lower-case hex, no sign, no leading zeros; destination and
// source absolute, at most kPathMax bytes; name 1 to kNameMax bytes without
// '/'; drive A or B; a SHA-256 for every action but accepted; number empty
// or decimal, serial empty or as media::serial_text writes it, label at
// most media::kLabelMax bytes.
LineError parse_line(char* text, std::size_t length, CatalogLine* line, LineFormat format = LineFormat::current);

// The format whose header the line (no line break) is, none for any other.
LineFormat header_format(const char* text, std::size_t length);
// A '#' line, which readers skip.
inline bool is_comment(const char* text) { return text[0] == '#'; }

} // namespace catalogue
