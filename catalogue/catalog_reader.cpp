/*
 * Reads a catalogue through one fixed buffer and hands its parsed lines to a visitor. read_catalog
 * opens the file and bounds the reading; read_lines then takes line after line from next_line,
 * which calls fill when no whole line is buffered, and passes each to take_line. The fields a
 * visitor gets point into the buffer, which later reads overwrite, so it must copy what it keeps.
 * The first problem ends the reading. Buffer and positions are one static object, so a visitor
 * must not call read_catalog itself.
 */
#include "catalogue/catalog_reader.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "os/file_io.h"

namespace catalogue {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// The catalogue, line by line, each line NUL-terminated in place.
struct LineReader {
    int fd;
    std::uint64_t limit;    // bytes to read at most
    std::uint64_t taken;    // bytes read from the file
    std::uint64_t consumed; // bytes handed out as lines, line breaks included
    std::uint64_t number;   // of the last line handed out, from 1
    // The bytes read but not yet handed out are those from start up to, not including, end.
    std::size_t start;
    std::size_t end;
    bool is_at_end;
    // Room for an unfinished line and a whole chunk behind it. next_line calls fill only with less
    // than kCatalogLineMax bytes pending, so there is always space to read into.
    char buf[kReadChunk + kCatalogLineMax + 1];
};

LineReader reader;

enum class ReadLine { line, end, too_long, unterminated, error };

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

// Reads more behind what the buffer holds, at most up to the limit.
int fill(LineReader& r)
{
    // Brings the unfinished line to the front; the two ranges may overlap. Pointers into lines
    // handed out earlier are no longer good after this.
    std::memmove(r.buf, r.buf + r.start, r.end - r.start);
    r.end -= r.start;
    r.start = 0;
    std::size_t want = sizeof r.buf - 1 - r.end;
    if (r.limit - r.taken < want) {
        want = static_cast<std::size_t>(r.limit - r.taken);
    }
    const os::ReadResult got = os::read_full(r.fd, r.buf + r.end, want);
    if (got.error != 0) {
        return got.error;
    }
    r.end += got.count;
    r.taken += got.count;
    // A short read means the file ended before the limit. With a limit of 0 the first call reads
    // nothing and still sets this, so next_line cannot loop forever.
    r.is_at_end = got.count < want || r.taken == r.limit;
    return 0;
}

ReadLine next_line(LineReader& r, char** text, std::size_t* length, int* error)
{
    for (;;) {
        char* from = r.buf + r.start;
        char* brk = static_cast<char*>(std::memchr(from, '\n', r.end - r.start));
        if (brk != nullptr) {
            *length = static_cast<std::size_t>(brk - from);
            // The limit includes the line break, hence the 1.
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
        // This many bytes without a break are already too long, as the break would add one more.
        if (r.end - r.start >= kCatalogLineMax) {
            return ReadLine::too_long;
        }
        // Tested only after the search for a break, because the last read can bring in many lines
        // that must be handed out first.
        if (r.is_at_end) {
            return r.start == r.end ? ReadLine::end : ReadLine::unterminated;
        }
        if ((*error = fill(r)) != 0) {
            return ReadLine::error;
        }
    }
}

// Copies the reason, cut to fit, so callers may pass a local buffer.
ReadProblem problem(ReadProblem::Kind kind, std::uint64_t line, const char* reason)
{
    ReadProblem p{kind, line, ""};
    std::snprintf(p.reason, sizeof p.reason, "%s", reason);
    return p;
}

// A line that ends the reading: read past, or why not.
ReadProblem line_problem(ReadLine got, const LineReader& r, int error)
{
    char reason[64];
    switch (got) {
    case ReadLine::line:
    case ReadLine::end:
        break;
    case ReadLine::too_long:
        std::snprintf(reason, sizeof reason, "longer than %zu bytes", kCatalogLineMax);
        // The line was not handed out, so r.number still names the one before it.
        return problem(ReadProblem::at_line, r.number + 1, reason);
    case ReadLine::unterminated:
        return problem(ReadProblem::at_line, r.number + 1, "no line break at the end");
    case ReadLine::error:
        return problem(ReadProblem::file, 0, std::strerror(error));
    }
    return problem(ReadProblem::none, 0, "");
}

const char* error_text(LineError error, LineFormat format)
{
    if (error != LineError::columns) {
        return line_error_text(error);
    }
    static_assert(kFirstCatalogColumns == 10 && kCatalogColumns == 13, "the texts name the columns' count");
    return format == LineFormat::first ? "not 10 tab-separated columns" : "not 13 tab-separated columns";
}

// One line read: skipped (a comment), a header that sets the format and
// starts a run, or a line parsed and given to the visitor.
ReadProblem take_line(char* text, std::size_t length, LineFormat& format, LinePlace& place,
                      LineVisitor& visitor)
{
    // Comments are taken before the header test, so they may stand above the first header; they
    // still count in the line numbers.
    if (is_comment(text)) {
        return problem(ReadProblem::none, 0, "");
    }
    // Must come before parse_line, which cuts up the text. A header may come again further down:
    // the run goes up by one and later lines are parsed in the new format.
    if (const LineFormat header = header_format(text, length); header != LineFormat::none) {
        format = header;
        ++place.run;
        return problem(ReadProblem::none, 0, "");
    }
    if (format == LineFormat::none) {
        return problem(ReadProblem::at_line, place.number, "no catalogue header");
    }
    CatalogLine line{};
    if (const LineError bad = parse_line(text, length, &line, format); bad != LineError::none) {
        return problem(ReadProblem::at_line, place.number, error_text(bad, format));
    }
    char reason[sizeof ReadProblem::reason] = "";
    if (!visitor.visit(line, place, reason, sizeof reason)) {
        return problem(ReadProblem::at_line, place.number, reason);
    }
    return problem(ReadProblem::none, 0, "");
}

// The lines of the open catalogue to `visitor`.
ReadProblem read_lines(LineReader& r, LineVisitor& visitor)
{
    LineFormat format = LineFormat::none;
    LinePlace place{0, 0};
    for (;;) {
        char* text = nullptr;
        std::size_t length = 0;
        int error = 0;
        const ReadLine got = next_line(r, &text, &length, &error);
        if (got == ReadLine::end) {
            // Empty means not a single line; a file of comments alone ends without a problem.
            return r.number == 0 ? problem(ReadProblem::empty, 0, "the catalogue is empty")
                                 : problem(ReadProblem::none, 0, "");
        }
        if (got != ReadLine::line) {
            return line_problem(got, r, error);
        }
        place.number = r.number;
        const ReadProblem taken = take_line(text, length, format, place, visitor);
        if (taken.kind != ReadProblem::none) {
            return taken;
        }
    }
}

} // namespace

CatalogRead read_catalog(const char* path, std::uint64_t limit, LineVisitor& visitor)
{
    CatalogRead read{problem(ReadProblem::none, 0, ""), 0};
    const os::SourceFile file = os::open_unblocking(path);
    if (file.error != 0 || !file.fd.is_open()) {
        const char* why = file.error != 0 ? std::strerror(file.error) : "not a regular file";
        read.problem = problem(ReadProblem::file, 0, why);
        return read;
    }
    // The smaller of the two: a limit of 5000 on a file of 3000 bytes reads at most 3000. A limit
    // that falls inside a line makes that line unterminated.
    start_reading(reader, file.fd.get(), limit < file.info.stamp.size ? limit : file.info.stamp.size);
    read.problem = read_lines(reader, visitor);
    // Set after a failure too. It then includes a line that was read but refused, though not one
    // that was too long or unterminated.
    read.bytes = reader.consumed;
    return read;
}

const char* shown(const char* field, char* out, std::size_t out_size)
{
    // Callers must use the returned pointer: when the field does not fit, `out` is not the text to
    // show.
    return escape_field(field, out, out_size) == kNoRoom ? "?" : out;
}

void problem_text(const ReadProblem& p, const char* path, char* out, std::size_t out_size)
{
    // Escaping at most doubles a path, hence the factor 2. The buffer is shared by all calls.
    static char escaped[2 * os::kPathBytes];
    const char* name = shown(path, escaped, sizeof escaped);
    switch (p.kind) {
    case ReadProblem::file:
        std::snprintf(out, out_size, "cannot read %s: %s", name, p.reason);
        return;
    case ReadProblem::at_line:
        std::snprintf(out, out_size, "%s: line %" PRIu64 ": %s", name, p.line, p.reason);
        return;
    case ReadProblem::empty:
    case ReadProblem::none:
        std::snprintf(out, out_size, "%s: %s", name, p.reason);
        return;
    }
}

} // namespace catalogue
