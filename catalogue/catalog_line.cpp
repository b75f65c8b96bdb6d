/*
 * Turns the fields of a catalogue line into tab-separated text and back. format_line checks the
 * fields, then escapes and prints them; parse_line cuts a line at its tabs, unescapes or converts
 * each column and ends with that same check, so both directions hold a line to one set of bounds.
 * Parsing works inside the caller's buffer and copies no text, so the parsed pointers are good
 * only while that buffer is left alone. No state is kept between calls.
 */
#include "catalogue/catalog_line.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace catalogue {

namespace {

// format_line prints these words and parse_action compares against them, so changing one would
// make lines already written unreadable.
const char* action_text(CatalogAction action)
{
    switch (action) {
    case CatalogAction::written:
        return "written";
    case CatalogAction::moved:
        return "moved";
    case CatalogAction::accepted:
        return "accepted";
    case CatalogAction::rebuilt:
        return "rebuilt";
    }
    return "";
}

// Counts bytes, not characters. "/" alone passes; an empty path fails on its first byte, the NUL.
bool is_path(const char* path)
{
    const std::size_t length = std::strlen(path);
    return path[0] == '/' && length <= os::kPathMax;
}

bool is_name(const char* name)
{
    const std::size_t length = std::strlen(name);
    return length > 0 && length <= os::kNameMax && std::strchr(name, '/') == nullptr;
}

// Upper-case digits fail, so a digest has one spelling. A digest one digit short or long passes
// the loop and fails on the final count.
bool is_hex_digest(const char* text)
{
    std::size_t i = 0;
    for (; text[i] != '\0'; ++i) {
        if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'))) {
            return false;
        }
    }
    return i == 2 * os::kSha256Bytes;
}

// The checks that parse_line and format_line share, on the unescaped fields.
LineError check_fields(const CatalogLine& line)
{
    if (line.drive != 'A' && line.drive != 'B') {
        return LineError::drive;
    }
    if (!is_path(line.destination)) {
        return LineError::destination;
    }
    if (!is_name(line.name)) {
        return LineError::name;
    }
    if (!is_path(line.source)) {
        return LineError::source;
    }
    // The digest is not optional: an accepted line must leave it empty, and any other action must
    // have a full one.
    const bool has_digest = line.action != CatalogAction::accepted;
    if (has_digest ? !is_hex_digest(line.sha256) : line.sha256[0] != '\0') {
        return LineError::sha256;
    }
    if (std::strlen(line.label) > media::kLabelMax) {
        return LineError::label;
    }
    return LineError::none;
}

// -1 means no digit of this base: 'a' gives 10 in base 16 but -1 in base 10, and 'A' gives -1 in
// both.
int digit_value(char c, int base)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (base == 16 && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// A whole field of digits in `base`, no sign, no leading zero, at most `max`.
bool parse_number(const char* text, int base, std::uint64_t max, std::uint64_t* value)
{
    // "0" passes, "" and "07" do not, so each value has one spelling.
    if (text[0] == '\0' || (text[0] == '0' && text[1] != '\0')) {
        return false;
    }
    // Collected apart from *value, which stays untouched unless the whole field is good.
    std::uint64_t v = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const int digit = digit_value(*p, base);
        // Tested before multiplying, so v can neither pass max nor wrap. With max 4294967295 and v
        // at 429496729, digit 5 gives the bound 4294967290 / 10 = 429496729 and is taken; digit 6
        // gives 429496728 and is refused.
        if (digit < 0 || v > (max - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) {
            return false;
        }
        v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    *value = v;
    return true;
}

// Overwrites the first colon to split the field, so the text is changed even when a number then
// fails. A second colon ends up in the fsid part and is refused as a non-digit.
bool parse_volume(char* text, os::VolumeId* volume)
{
    char* colon = std::strchr(text, ':');
    if (colon == nullptr) {
        return false;
    }
    *colon = '\0';
    return parse_number(text, 16, UINT64_MAX, &volume->dev) && parse_number(colon + 1, 16, UINT64_MAX, &volume->fsid);
}

bool parse_action(const char* text, CatalogAction* action)
{
    // A new action must be added to this list as well as to action_text, or its lines could be
    // written but not read back.
    for (CatalogAction a :
         {CatalogAction::written, CatalogAction::moved, CatalogAction::accepted, CatalogAction::rebuilt}) {
        if (std::strcmp(text, action_text(a)) == 0) {
            *action = a;
            return true;
        }
    }
    return false;
}

// Splits `text` at its tabs, in place. False unless it has exactly `count`
// fields (at most kCatalogColumns).
bool split_fields(char* text, char* (&fields)[kCatalogColumns], int count)
{
    int found = 0;
    char* start = text;
    for (char* p = text;; ++p) {
        if (*p == '\t' || *p == '\0') {
            // One field too many; returning here also keeps the store below inside the array.
            // Empty fields count: a, tab, tab, b is three fields, the middle one empty.
            if (found == count) {
                return false;
            }
            fields[found++] = start;
            if (*p == '\0') {
                break;
            }
            *p = '\0';
            start = p + 1;
        }
    }
    return found == count;
}

// Keeps a CatalogLine that is used again from carrying over the medium of an earlier line. The
// label becomes an empty string, not null, because check_fields takes its length.
CatalogLine with_no_medium(CatalogLine line)
{
    line.has_number = false;
    line.number = 0;
    line.has_serial = false;
    line.serial = 0;
    line.label = "";
    return line;
}

// An empty field, or a number as parse_number takes it.
bool parse_optional_number(const char* text, bool* has, std::uint64_t* value)
{
    *has = text[0] != '\0';
    // An empty field succeeds and leaves *value alone; parse_line has zeroed it beforehand.
    return !*has || parse_number(text, 10, UINT64_MAX, value);
}

bool parse_optional_serial(const char* text, bool* has, std::uint32_t* serial)
{
    *has = text[0] != '\0';
    return !*has || media::parse_serial_text(text, serial);
}

// The columns only the current format has: number, serial, label.
LineError parse_medium_fields(char* (&f)[kCatalogColumns], CatalogLine* line)
{
    if (!parse_optional_number(f[9], &line->has_number, &line->number)) {
        return LineError::number;
    }
    if (!parse_optional_serial(f[10], &line->has_serial, &line->serial)) {
        return LineError::serial;
    }
    if (!unescape_field(f[11])) {
        return LineError::label;
    }
    line->label = f[11];
    return LineError::none;
}

} // namespace

std::size_t escape_field(const char* field, char* out, std::size_t out_size)
{
    std::size_t n = 0;
    for (const char* p = field; *p != '\0'; ++p) {
        const char* escape = *p == '\t' ? "\\t" : *p == '\r' ? "\\r" : *p == '\n' ? "\\n" : *p == '\\' ? "\\\\" : nullptr;
        const std::size_t width = escape != nullptr ? 2 : 1;
        // The >= keeps one byte for the NUL. With out_size 4, "abc" fits, but "ab" and a tab come
        // to 4 bytes without the NUL and do not.
        if (n + width >= out_size) {
            return kNoRoom;
        }
        if (escape != nullptr) {
            out[n] = escape[0];
            out[n + 1] = escape[1];
        } else {
            out[n] = *p;
        }
        n += width;
    }
    // An empty field never reaches the test in the loop, so an `out` without any room is caught
    // here, before the NUL is stored.
    if (out_size == 0) {
        return kNoRoom;
    }
    out[n] = '\0';
    return n;
}

// Reads and writes the same buffer: two escaped bytes become one, so `to` never passes p and no
// unread byte is lost. After false the field may be partly unescaped.
bool unescape_field(char* field)
{
    char* to = field;
    for (const char* p = field; *p != '\0'; ++p) {
        if (*p == '\t' || *p == '\r' || *p == '\n') {
            return false;
        }
        if (*p != '\\') {
            *to++ = *p;
            continue;
        }
        ++p;
        switch (*p) {
        case 't':
            *to++ = '\t';
            break;
        case 'r':
            *to++ = '\r';
            break;
        case 'n':
            *to++ = '\n';
            break;
        case '\\':
            *to++ = '\\';
            break;
        default:
            return false; // '\0' included: a lone backslash at the end
        }
    }
    *to = '\0';
    return true;
}

// Both kinds of failure give 0, and `out` may then hold the beginning of a line, so callers must
// go by the result.
std::size_t format_line(const CatalogLine& line, char* out, std::size_t out_size)
{
    if (check_fields(line) != LineError::none) {
        return 0;
    }
    std::size_t n = 0;
    // Appends printf output; false when it does not fit.
    auto put = [&](const char* format, auto... values) {
        const int written = std::snprintf(out + n, out_size - n, format, values...);
        // snprintf returns the length the whole text needs without its NUL, so a result equal to
        // the room left already means it was cut.
        if (written < 0 || static_cast<std::size_t>(written) >= out_size - n) {
            return false;
        }
        n += static_cast<std::size_t>(written);
        return true;
    };
    auto put_escaped = [&](const char* field) {
        const std::size_t length = escape_field(field, out + n, out_size - n);
        if (length == kNoRoom) {
            return false;
        }
        n += length;
        return true;
    };
    // Holds the 20 digits of the largest 64-bit number and a NUL. Without a number or serial these
    // strings stay empty, and so do their columns, which parse_line reads as absent.
    char number[24] = "";
    if (line.has_number) {
        std::snprintf(number, sizeof number, "%" PRIu64, line.number);
    }
    char serial[media::kSerialTextBytes] = "";
    if (line.has_serial) {
        media::serial_text(line.serial, serial);
    }
    // Appends the columns in the header's order and stops at the first that does not fit. The
    // digest can go out unescaped because check_fields lets only hex digits, or nothing, through.
    const bool fits = out_size > 0 && put("%" PRIu32 "\t%c\t", line.diskette, line.drive) &&
                      put_escaped(line.destination) &&
                      put("\t%" PRIx64 ":%" PRIx64 "\t", line.volume.dev, line.volume.fsid) && put_escaped(line.name) &&
                      put("\t%" PRIu64 "\t%" PRIu64 "\t", line.size, line.units) && put_escaped(line.source) &&
                      put("\t%s\t%s\t%s\t", line.sha256, number, serial) && put_escaped(line.label) &&
                      put("\t%s\n", action_text(line.action));
    return fits ? n : 0;
}

const char* line_error_text(LineError error)
{
    switch (error) {
    case LineError::none:
        return "no error";
    case LineError::columns:
        return "not the header's number of tab-separated columns";
    case LineError::diskette:
        return "bad diskette number";
    case LineError::drive:
        return "bad drive letter";
    case LineError::destination:
        return "bad destination";
    case LineError::volume:
        return "bad destination identity";
    case LineError::name:
        return "bad name";
    case LineError::size:
        return "bad size";
    case LineError::units:
        return "bad allocation units";
    case LineError::source:
        return "bad source path";
    case LineError::sha256:
        return "bad SHA-256";
    case LineError::number:
        return "bad medium number";
    case LineError::serial:
        return "bad volume serial";
    case LineError::label:
        return "bad volume label";
    case LineError::action:
        return "bad action";
    }
    return "";
}

// On an error the text is already cut up and *line may be partly filled. The checks of
// check_fields come last, so a line with drive C and a bad size is reported for its size.
LineError parse_line(char* text, std::size_t length, CatalogLine* line, LineFormat format)
{
    char* f[kCatalogColumns];
    const bool is_current = format == LineFormat::current;
    const int columns = is_current ? kCatalogColumns : kFirstCatalogColumns;
    // Splitting must come before unescaping: an escaped tab is still a backslash and a t here, and
    // cannot pass for a separator.
    if (format == LineFormat::none || std::strlen(text) != length || !split_fields(text, f, columns)) {
        return LineError::columns; // a NUL inside the line counts as a broken layout
    }
    std::uint64_t number = 0;
    if (!parse_number(f[0], 10, UINT32_MAX, &number)) {
        return LineError::diskette;
    }
    line->diskette = static_cast<std::uint32_t>(number);
    if (std::strlen(f[1]) != 1) {
        return LineError::drive;
    }
    line->drive = f[1][0];
    if (!unescape_field(f[2])) {
        return LineError::destination;
    }
    line->destination = f[2];
    if (!parse_volume(f[3], &line->volume)) {
        return LineError::volume;
    }
    if (!unescape_field(f[4])) {
        return LineError::name;
    }
    line->name = f[4];
    if (!parse_number(f[5], 10, UINT64_MAX, &line->size)) {
        return LineError::size;
    }
    if (!parse_number(f[6], 10, UINT64_MAX, &line->units)) {
        return LineError::units;
    }
    if (!unescape_field(f[7])) {
        return LineError::source;
    }
    line->source = f[7];
    // Needs no unescaping, since a backslash fails the hex test in check_fields.
    line->sha256 = f[8];
    *line = with_no_medium(*line);
    if (is_current) {
        if (const LineError bad = parse_medium_fields(f, line); bad != LineError::none) {
            return bad;
        }
    }
    // The action is the last column in either format, f[12] or f[9]. Under the first header,
    // rebuilt is refused like an unknown word.
    if (!parse_action(f[columns - 1], &line->action) || (!is_current && line->action == CatalogAction::rebuilt)) {
        return LineError::action;
    }
    // Runs on the unescaped fields, so a tab in a name counts as one byte towards kNameMax
    // although it takes two in the file.
    return check_fields(*line);
}

LineFormat header_format(const char* text, std::size_t length)
{
    // The constant ends in a line break that `text` no longer has. Comparing the lengths first
    // keeps memcmp within the line.
    if (length == kCatalogHeaderLength - 1 && std::memcmp(text, kCatalogHeader, length) == 0) {
        return LineFormat::current;
    }
    // sizeof counts the NUL as well as the line break, hence 2.
    if (length == sizeof kFirstCatalogHeader - 2 && std::memcmp(text, kFirstCatalogHeader, length) == 0) {
        return LineFormat::first;
    }
    return LineFormat::none;
}

} // namespace catalogue
