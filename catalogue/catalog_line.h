// The catalogue's text: one tab-separated line per file copied or accepted,
// under a header line naming the columns. Names and paths are bytes, with
// tab, CR, LF and backslash written \t \r \n \\. Pure: no system calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/catalog_setting.h"
#include "os/append_file.h"
#include "os/directories.h"
#include "os/file_search.h"
#include "os/sha256.h"
#include "model/limits.h"

namespace catalogue {

constexpr char kCatalogHeader[] =
    "diskette\tdrive\tdestination\tdestination_id\tname\tsize\tunits\tsource\tsha256\t"
    "action (destination, name, source escaped: \\t tab, \\r CR, \\n LF, \\\\ backslash)\n";
constexpr std::size_t kCatalogHeaderLength = sizeof kCatalogHeader - 1;
constexpr int kCatalogColumns = 10;

// The longest line, its line break included: every name and path byte
// escaped but the paths' leading '/', every number at its widest, a digest
// and the longest action.
constexpr std::size_t kEscapedPathMax = 1 + 2 * (os::kPathMax - 1);
constexpr std::size_t kCatalogLineMax = 10 + 1 + kEscapedPathMax + (16 + 1 + 16) + 2 * os::kNameMax + 20 + 20 +
                                        kEscapedPathMax + 2 * os::kSha256Bytes + sizeof "accepted" - 1 +
                                        kCatalogColumns;

enum class CatalogAction { written, moved, accepted };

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
};

constexpr std::size_t kNoRoom = SIZE_MAX;

// `field` with its tab, CR, LF and backslash bytes escaped, NUL-terminated
// in `out`: its length, or kNoRoom (out untouched beyond out_size).
std::size_t escape_field(const char* field, char* out, std::size_t out_size);

// Undoes escape_field in place. False on a backslash not followed by t, r,
// n or a backslash, and on a raw tab, CR or LF.
bool unescape_field(char* field);

// The line of `line`, its line break included, in `out`: its length, or 0
// when a field is out of bounds (see parse_line) or out is too small.
std::size_t format_line(const CatalogLine& line, char* out, std::size_t out_size);

enum class LineError { none, columns, diskette, drive, destination, volume, name, size, units, source, sha256, action };
const char* line_error_text(LineError error); // "bad size", ...

// Parses one line (`length` bytes, no line break, NUL at text[length]) in
// place: exactly kCatalogColumns fields; numbers decimal, identity as
// DEV:FSID in lower-case hex, no sign, no leading zeros; destination and
// source absolute, at most kPathMax bytes; name 1 to kNameMax bytes without
// '/'; drive A or B; a SHA-256 for written and moved, none for accepted.
LineError parse_line(char* text, std::size_t length, CatalogLine* line);

// Whether the line (no line break) is the header line.
bool is_header(const char* text, std::size_t length);

// One diskette's lines, for one append. Sized for the worst case, every
// file's line at its longest, it is several megabytes: static storage only.
// Only the pages the lines reach are ever touched. One byte more for the
// NUL behind the last line.
constexpr std::size_t kCatalogBatchBytes = kCatalogHeaderLength + model::kMaxCopies * kCatalogLineMax + 1;

struct CatalogBatch {
    std::size_t length; // bytes of lines, behind the header
    int lines;
    char bytes[kCatalogBatchBytes]; // the header, then the lines
};

void begin_batch(CatalogBatch& batch);
// False, nothing added, when a field is out of bounds or the batch holds
// model::kMaxCopies lines.
bool add_line(CatalogBatch& batch, const CatalogLine& line);

// What append_catalog takes. The header goes out when the file is new or
// empty, and always with `starts_run`: the run's first append marks where
// its diskettes begin, so the check tells them from an earlier run's.
struct CatalogBytes {
    const char* bytes;
    std::size_t count;
    std::size_t lead_count; // the header's bytes when it is written only to an empty file
};
CatalogBytes catalog_bytes(const CatalogBatch& batch, bool starts_run);

} // namespace catalogue
