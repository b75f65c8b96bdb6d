#include "catalogue/catalog_check.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "catalogue/catalog_setting.h"
#include "os/append_file.h"
#include "os/directories.h"
#include "os/file_search.h"
#include "os/file_io.h"
#include "media/image_session.h"
#include "os/sha256.h"
#include "catalogue/catalog_line.h"

namespace catalogue {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kKeyBytes = 16;
constexpr std::size_t kDestinationSlots = 16384; // a power of two
constexpr std::size_t kShownPathBytes = 2 * os::kPathBytes + 2 * os::kNameBytes; // escaped, '/' between
constexpr std::size_t kMessageBytes = kShownPathBytes + 256;

// The catalogue, line by line, each line NUL-terminated in place.
struct LineReader {
    int fd;
    std::uint64_t limit;    // bytes to read at most
    std::uint64_t taken;    // bytes read from the file
    std::uint64_t consumed; // bytes handed out as lines, line breaks included
    std::uint64_t number;   // of the last line handed out, from 1
    std::size_t start;
    std::size_t end;
    bool is_at_end;
    char buf[kReadChunk + kCatalogLineMax + 1];
};

enum class ReadLine { line, end, too_long, unterminated, error };

// One destination's last use: the batch (one diskette's append) and its
// diskette number. Keyed by the SHA-256 of the destination's path.
struct DestinationUse {
    bool is_used;
    unsigned char key[kKeyBytes];
    std::uint64_t last_batch;
    std::uint32_t last_diskette;
};

// Consecutive lines that are not reachable for the same reason: one line of
// output for them.
struct UnreachableGroup {
    std::uint64_t count;
    std::uint64_t batch;
    std::uint32_t diskette;
    char drive;
    char destination[os::kPathBytes];
    char reason[128];
};

struct Counts {
    std::uint64_t files, intact, missing, unreadable, differing, unreachable;
};

struct CheckState {
    os::Sha256 sha;
    LineReader reader;
    DestinationUse uses[kDestinationSlots];
    std::size_t use_count;
    UnreachableGroup pending;
    // The last destination looked at, so a diskette's lines stat it once.
    char volume_path[os::kPathBytes];
    os::VolumeInfo volume;
    Counts counts;
    char copy_chunk[kReadChunk];
    char message[kMessageBytes];
    char copy_path[kShownPathBytes];
    char escaped[2 * os::kPathBytes];
    char escaped_name[2 * os::kNameBytes];
};

CheckState& state()
{
    static CheckState s;
    return s;
}

void start_reading(LineReader& r, int fd, std::uint64_t limit)
{
    r.fd = fd;
    r.limit = limit;
    r.taken = 0;
    r.consumed = 0;
    r.number = 0;
    r.start = 0;
    r.end = 0;
    r.is_at_end = false;
}

ReadLine next_line(LineReader& r, char** text, std::size_t* length, int* error)
{
    for (;;) {
        char* from = r.buf + r.start;
        char* brk = static_cast<char*>(std::memchr(from, '\n', r.end - r.start));
        if (brk != nullptr) {
            *length = static_cast<std::size_t>(brk - from);
            if (*length + 1 > kCatalogLineMax) {
                return ReadLine::too_long;
            }
            *brk = '\0';
            *text = from;
            r.start += *length + 1;
            r.consumed += *length + 1;
            ++r.number;
            return ReadLine::line;
        }
        if (r.end - r.start >= kCatalogLineMax) {
            return ReadLine::too_long;
        }
        if (r.is_at_end) {
            return r.start == r.end ? ReadLine::end : ReadLine::unterminated;
        }
        std::memmove(r.buf, from, r.end - r.start);
        r.end -= r.start;
        r.start = 0;
        std::size_t want = sizeof r.buf - 1 - r.end;
        if (r.limit - r.taken < want) {
            want = static_cast<std::size_t>(r.limit - r.taken);
        }
        const os::ReadResult got = os::read_full(r.fd, r.buf + r.end, want);
        if (got.error != 0) {
            *error = got.error;
            return ReadLine::error;
        }
        r.end += got.count;
        r.taken += got.count;
        r.is_at_end = got.count < want || r.taken == r.limit;
    }
}

// For the output: escaped as in the catalogue, so that every finding stays
// one line.
const char* shown(const char* field, char* out, std::size_t out_size)
{
    return escape_field(field, out, out_size) == kNoRoom ? "?" : out;
}

void report_catalog_error(CheckOutput& out, const char* catalog_path, std::uint64_t line, const char* reason)
{
    CheckState& s = state();
    const char* path = shown(catalog_path, s.escaped, sizeof s.escaped);
    if (line == 0) {
        std::snprintf(s.message, sizeof s.message, "zeb: check: cannot read %s: %s", path, reason);
    } else {
        std::snprintf(s.message, sizeof s.message, "zeb: check: %s: line %" PRIu64 ": %s", path, line, reason);
    }
    out.error(s.message);
}

bool key_of(const char* destination, unsigned char (&key)[kKeyBytes])
{
    CheckState& s = state();
    unsigned char digest[os::kSha256Bytes];
    if (!s.sha.begin() || !s.sha.update(destination, std::strlen(destination)) || !s.sha.finish(digest)) {
        return false;
    }
    std::memcpy(key, digest, kKeyBytes);
    return true;
}

// The slot of the destination: its own, or the empty one where it goes.
DestinationUse* slot_of(const unsigned char (&key)[kKeyBytes])
{
    CheckState& s = state();
    std::uint64_t hash = 0;
    std::memcpy(&hash, key, sizeof hash);
    for (std::size_t probe = 0; probe < kDestinationSlots; ++probe) {
        DestinationUse& use = s.uses[(hash + probe) & (kDestinationSlots - 1)];
        if (!use.is_used || std::memcmp(use.key, key, kKeyBytes) == 0) {
            return &use;
        }
    }
    return nullptr;
}

// Batches: a header line starts a run, and a run's diskettes each came in
// one append, so a new diskette number starts a new batch.
struct BatchCursor {
    std::uint64_t batch;
    bool has_diskette;
    std::uint32_t diskette;
};

void next_header(BatchCursor& cursor) { cursor.has_diskette = false; }

void next_line_of(BatchCursor& cursor, std::uint32_t diskette)
{
    if (!cursor.has_diskette || cursor.diskette != diskette) {
        ++cursor.batch;
        cursor.has_diskette = true;
        cursor.diskette = diskette;
    }
}

// What the line pass needs of each line: its fields and its batch.
class LineVisitor {
public:
    virtual ~LineVisitor() = default;
    virtual bool visit(const CatalogLine& line, std::uint64_t batch, std::uint64_t number) = 0; // false stops
};

// Reads the catalogue from its open `fd`, at most `limit` bytes, handing
// every parsed line to `visitor`. False, reported, when it cannot be read.
bool read_catalog(int fd, std::uint64_t limit, const char* catalog_path, LineVisitor& visitor, CheckOutput& out)
{
    CheckState& s = state();
    LineReader& r = s.reader;
    start_reading(r, fd, limit);
    BatchCursor cursor{0, false, 0};
    for (;;) {
        char* text = nullptr;
        std::size_t length = 0;
        int error = 0;
        const ReadLine got = next_line(r, &text, &length, &error);
        if (got == ReadLine::end && r.number > 0) {
            return true;
        }
        char reason[64];
        switch (got) {
        case ReadLine::line:
            break;
        case ReadLine::end:
            report_catalog_error(out, catalog_path, 1, "no catalogue header");
            return false;
        case ReadLine::too_long:
            std::snprintf(reason, sizeof reason, "longer than %zu bytes", kCatalogLineMax);
            report_catalog_error(out, catalog_path, r.number + 1, reason);
            return false;
        case ReadLine::unterminated:
            report_catalog_error(out, catalog_path, r.number + 1, "no line break at the end");
            return false;
        case ReadLine::error:
            report_catalog_error(out, catalog_path, 0, std::strerror(error));
            return false;
        }
        if (is_header(text, length)) {
            next_header(cursor);
            continue;
        }
        if (r.number == 1) {
            report_catalog_error(out, catalog_path, 1, "no catalogue header");
            return false;
        }
        CatalogLine line{};
        const LineError bad = parse_line(text, length, &line);
        if (bad != LineError::none) {
            report_catalog_error(out, catalog_path, r.number, line_error_text(bad));
            return false;
        }
        next_line_of(cursor, line.diskette);
        if (!visitor.visit(line, cursor.batch, r.number)) {
            return false;
        }
    }
}

// First pass: every destination's last batch.
class UseCollector : public LineVisitor {
public:
    UseCollector(const char* catalog_path, CheckOutput& out) : catalog_path_(catalog_path), out_(out) {}
    bool visit(const CatalogLine& line, std::uint64_t batch, std::uint64_t number) override
    {
        CheckState& s = state();
        unsigned char key[kKeyBytes];
        if (!key_of(line.destination, key)) {
            report_catalog_error(out_, catalog_path_, number, "SHA-256 failed in libcrypto");
            return false;
        }
        DestinationUse* use = slot_of(key);
        if (use != nullptr && !use->is_used && s.use_count + 1 >= kDestinationSlots) {
            use = nullptr; // keep one slot free, so every probe ends
        }
        if (use == nullptr) {
            char reason[64];
            std::snprintf(reason, sizeof reason, "more than %zu destinations", kDestinationSlots - 1);
            report_catalog_error(out_, catalog_path_, number, reason);
            return false;
        }
        if (!use->is_used) {
            use->is_used = true;
            std::memcpy(use->key, key, kKeyBytes);
            ++s.use_count;
        }
        use->last_batch = batch;
        use->last_diskette = line.diskette;
        return true;
    }

private:
    const char* catalog_path_;
    CheckOutput& out_;
};

// The buffers are sized for the longest escaped path; should a message still
// not fit, its end says so rather than passing for whole.
void mark_if_cut(char* message, std::size_t size, int length)
{
    if (length >= 0 && static_cast<std::size_t>(length) >= size) {
        std::memcpy(message + size - 4, "...", 4);
    }
}

void flush_unreachable(CheckOutput& out)
{
    CheckState& s = state();
    UnreachableGroup& g = s.pending;
    if (g.count == 0) {
        return;
    }
    const int length = std::snprintf(s.message, sizeof s.message,
                                     "zeb: check: not reachable: %s (diskette %" PRIu32 ", drive %c:, %" PRIu64
                                     " %s): %s",
                                     shown(g.destination, s.escaped, sizeof s.escaped), g.diskette, g.drive,
                                     g.count, g.count == 1 ? "file" : "files", g.reason);
    mark_if_cut(s.message, sizeof s.message, length);
    out.report(s.message);
    g.count = 0;
}

bool is_in_group(const UnreachableGroup& g, const CatalogLine& line, std::uint64_t batch)
{
    return g.count > 0 && g.batch == batch && std::strcmp(g.destination, line.destination) == 0;
}

void note_unreachable(const CatalogLine& line, std::uint64_t batch, const char* reason, CheckOutput& out)
{
    CheckState& s = state();
    UnreachableGroup& g = s.pending;
    ++s.counts.unreachable;
    if (is_in_group(g, line, batch) && std::strcmp(g.reason, reason) == 0) {
        ++g.count;
        return;
    }
    flush_unreachable(out);
    g.count = 1;
    g.batch = batch;
    g.diskette = line.diskette;
    g.drive = line.drive;
    std::snprintf(g.destination, sizeof g.destination, "%s", line.destination);
    std::snprintf(g.reason, sizeof g.reason, "%s", reason);
}

// The copy's path for the output, escaped; dest and name stay apart on disk.
// In a diskette image, IMAGE::NAME as the copy showed it.
const char* copy_shown(const CatalogLine& line)
{
    CheckState& s = state();
    const char* dest = shown(line.destination, s.escaped, sizeof s.escaped);
    const char* name = shown(line.name, s.escaped_name, sizeof s.escaped_name);
    const std::size_t dest_length = std::strlen(dest);
    const bool has_slash = dest_length > 0 && dest[dest_length - 1] == '/';
    const char* between = s.volume.kind == os::FileKind::regular ? "::" : has_slash ? "" : "/";
    std::snprintf(s.copy_path, sizeof s.copy_path, "%s%s%s", dest, between, name);
    return s.copy_path;
}

void report_copy(CheckOutput& out, const CatalogLine& line, const char* what, const char* detail)
{
    CheckState& s = state();
    const int length = std::snprintf(s.message, sizeof s.message, "zeb: check: %s: %s%s%s", what,
                                     copy_shown(line), detail[0] != '\0' ? ": " : "", detail);
    mark_if_cut(s.message, sizeof s.message, length);
    out.report(s.message);
}

// The bytes read from `fd` against the line's size and SHA-256; closes it.
void compare_copy(const CatalogLine& line, int fd, CheckOutput& out)
{
    CheckState& s = state();
    char detail[96];
    s.sha.begin();
    std::uint64_t total = 0;
    int error = 0;
    for (;;) {
        const os::ReadResult got = os::read_full(fd, s.copy_chunk, sizeof s.copy_chunk);
        if (got.error != 0) {
            error = got.error;
            break;
        }
        s.sha.update(s.copy_chunk, got.count);
        total += got.count;
        if (got.count < sizeof s.copy_chunk) {
            break;
        }
    }
    char hex[os::kSha256HexBytes];
    if (error != 0 || !s.sha.finish_hex(hex)) {
        ++s.counts.unreadable;
        report_copy(out, line, "cannot read", error != 0 ? std::strerror(error) : "SHA-256 failed in libcrypto");
    } else if (total != line.size) {
        ++s.counts.differing;
        std::snprintf(detail, sizeof detail, "%" PRIu64 " bytes read, catalogue says %" PRIu64, total, line.size);
        report_copy(out, line, "size differs", detail);
    } else if (std::strcmp(hex, line.sha256) != 0) {
        ++s.counts.differing;
        report_copy(out, line, "content differs", "");
    } else {
        ++s.counts.intact;
    }
}

// Size and SHA-256 of the copy `line.name` in the directory `line.destination`.
void check_in_directory(const CatalogLine& line, CheckOutput& out)
{
    CheckState& s = state();
    const os::SourceFile copy = os::open_in_directory(line.destination, line.name);
    if (copy.error == ENOENT || (copy.error == 0 && !copy.fd.is_open())) {
        ++s.counts.missing;
        report_copy(out, line, "missing", copy.error == 0 ? "not a regular file" : "");
        return;
    }
    if (copy.error != 0) {
        ++s.counts.unreadable;
        report_copy(out, line, "cannot read", std::strerror(copy.error));
        return;
    }
    char detail[96];
    if (copy.info.stamp.size != line.size) {
        ++s.counts.differing;
        std::snprintf(detail, sizeof detail, "%" PRIu64 " bytes, catalogue says %" PRIu64, copy.info.stamp.size,
                      line.size);
        report_copy(out, line, "size differs", detail);
        return;
    }
    compare_copy(line, copy.fd.get(), out);
}

// The copy `line.name` in the root of the diskette image `line.destination`,
// read out of it by the image's tools; only the name exactly as the root
// lists it is the copy.
void check_in_image(const CatalogLine& line, CheckOutput& out)
{
    CheckState& s = state();
    const media::ImageCopy copy = media::image_read_copy(line.destination, line.name);
    if (copy.status.kind != media::ImageStatus::ok) {
        ++s.counts.unreadable;
        report_copy(out, line, "cannot read", media::image_status_text(copy.status));
    } else if (!copy.is_there && copy.listed_as[0] != '\0') {
        // Names compare exactly: the catalogue has the name as stored.
        ++s.counts.differing;
        char detail[os::kNameBytes + 32];
        std::snprintf(detail, sizeof detail, "the image lists it as %s", copy.listed_as);
        report_copy(out, line, "name differs", detail);
    } else if (!copy.is_there) {
        ++s.counts.missing;
        report_copy(out, line, "missing", "");
    } else {
        compare_copy(line, copy.fd.get(), out);
    }
}

// Second pass: each written or moved line compared, or listed as not
// reachable.
class CopyChecker : public LineVisitor {
public:
    explicit CopyChecker(CheckOutput& out) : out_(out) {}
    bool visit(const CatalogLine& line, std::uint64_t batch, std::uint64_t) override
    {
        CheckState& s = state();
        if (!is_in_group(s.pending, line, batch)) {
            flush_unreachable(out_);
        }
        if (line.action == CatalogAction::accepted) {
            return true;
        }
        ++s.counts.files;
        unsigned char key[kKeyBytes];
        const DestinationUse* use = key_of(line.destination, key) ? slot_of(key) : nullptr;
        if (use != nullptr && use->is_used && use->last_batch > batch) {
            char reason[64];
            std::snprintf(reason, sizeof reason, "used again by diskette %" PRIu32, use->last_diskette);
            note_unreachable(line, batch, reason, out_);
            return true;
        }
        if (std::strcmp(s.volume_path, line.destination) != 0) {
            std::snprintf(s.volume_path, sizeof s.volume_path, "%s", line.destination);
            s.volume = os::volume_of(line.destination);
        }
        if (s.volume.error != 0) {
            note_unreachable(line, batch, std::strerror(s.volume.error), out_);
        } else if (s.volume.id.dev != line.volume.dev || s.volume.id.fsid != line.volume.fsid) {
            note_unreachable(line, batch, "another file system is there now", out_);
        } else if (s.volume.kind == os::FileKind::regular) {
            check_in_image(line, out_);
        } else if (s.volume.kind != os::FileKind::directory) {
            note_unreachable(line, batch, "neither a directory nor an image", out_);
        } else {
            check_in_directory(line, out_);
        }
        return true;
    }

private:
    CheckOutput& out_;
};

void reset_state()
{
    CheckState& s = state();
    std::memset(s.uses, 0, sizeof s.uses);
    s.use_count = 0;
    s.pending.count = 0;
    s.volume_path[0] = '\0';
    s.counts = Counts{};
}

// One pass over the catalogue; `*length` gets the bytes of whole lines read.
bool run_pass(const char* catalog_path, std::uint64_t limit, LineVisitor& visitor, CheckOutput& out,
              std::uint64_t* length)
{
    const os::SourceFile file = os::open_source(catalog_path);
    if (file.error != 0 || !file.fd.is_open()) {
        report_catalog_error(out, catalog_path, 0, file.error != 0 ? std::strerror(file.error) : "not a regular file");
        return false;
    }
    const bool is_read = read_catalog(file.fd.get(), limit, catalog_path, visitor, out);
    *length = state().reader.consumed;
    return is_read;
}

} // namespace

int check_catalog(const char* catalog_path, CheckOutput& out)
{
    reset_state();
    std::uint64_t length = 0;
    UseCollector collector(catalog_path, out);
    if (!run_pass(catalog_path, UINT64_MAX, collector, out, &length)) {
        return kCheckUnreadable;
    }
    // Only what the first pass saw: lines a running copy appends since are
    // not this check's.
    CopyChecker checker(out);
    std::uint64_t second_length = 0;
    if (!run_pass(catalog_path, length, checker, out, &second_length)) {
        return kCheckUnreadable;
    }
    flush_unreachable(out);
    CheckState& s = state();
    const Counts& c = s.counts;
    std::snprintf(s.message, sizeof s.message,
                  "zeb: check: %" PRIu64 " %s: %" PRIu64 " intact, %" PRIu64 " missing, %" PRIu64 " unreadable, %" PRIu64
                  " differing, %" PRIu64 " not reachable",
                  c.files, c.files == 1 ? "file" : "files", c.intact, c.missing, c.unreadable, c.differing,
                  c.unreachable);
    out.report(s.message);
    return c.missing + c.unreadable + c.differing > 0 ? kCheckFailed : kCheckIntact;
}

} // namespace catalogue
