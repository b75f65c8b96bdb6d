// One copy of a catalogue line compared with what the line records: size
// and SHA-256. Every read is bounded by the recorded size and one byte
// more, on a descriptor that never blocks, of a regular file only.
#pragma once

#include <cstdint>

#include "catalogue/catalog_line.h"
#include "media/image_read_out.h"
#include "os/file_io.h"

namespace catalogue {

struct CopyVerdict {
    enum Finding { intact, missing, unreadable, differing } finding;
    const char* what;  // "missing", "cannot read", "size differs", "content differs"; "" when intact
    char detail[288];  // "" or what the message adds after the path
};

// The copy `line.name` in the directory `dir`.
CopyVerdict compare_in_directory(const CatalogLine& line, const char* dir);

// The file at `path` against `size` bytes of SHA-256 `sha256`.
CopyVerdict compare_file(const char* path, std::uint64_t size, const char* sha256);

// The copy `line.name` as `image` read it out of its image.
CopyVerdict compare_read_out(const CatalogLine& line, const media::ImageReadOut& image);

} // namespace catalogue
