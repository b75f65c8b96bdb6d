// Reading a catalogue, which is outside input: opened without blocking, a
// regular file only, read to at most its size at the open (lines appended
// since are not this reading's), every line bounded by kCatalogLineMax.
// Comment lines are skipped; each header line starts a run and sets the
// format of the lines after it. Static storage: one reading at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/catalog_line.h"

namespace catalogue {

struct LinePlace {
    std::uint64_t number; // of the line in the file, from 1
    std::uint32_t run;    // the header lines read so far, from 1
};

class LineVisitor {
public:
    virtual ~LineVisitor() = default;
    // Every parsed line, in order. False stops the reading; the visitor
    // then says why in `reason` (kept for the problem's text).
    virtual bool visit(const CatalogLine& line, const LinePlace& place, char* reason, std::size_t reason_size) = 0;
};

// Why a catalogue could not be read to its end.
struct ReadProblem {
    enum Kind { none, file, empty, at_line } kind;
    std::uint64_t line; // Kind::at_line
    char reason[160];
};

struct CatalogRead {
    ReadProblem problem;
    std::uint64_t bytes; // of the whole lines read
};

// Every line of the catalogue at `path` to `visitor`, reading at most
// `limit` bytes.
CatalogRead read_catalog(const char* path, std::uint64_t limit, LineVisitor& visitor);

// The problem as a message names it, the path escaped as in the catalogue:
// "cannot read PATH: why", "PATH: the catalogue is empty" or
// "PATH: line N: why"; cut to fit `out`.
void problem_text(const ReadProblem& problem, const char* path, char* out, std::size_t out_size);

// `field` escaped as in the catalogue for a message, so that every message
// stays one line: "?" when it does not fit `out`.
const char* shown(const char* field, char* out, std::size_t out_size);

} // namespace catalogue
