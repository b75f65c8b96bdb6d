// Pure path services: lexical normalisation of a path and the wildcard match
// of a name. No system calls; split_path and merge_path (disk.h) live here too.
#pragma once

#include <cstddef>

namespace platform {

// Absolute form of `path`: a relative one is put behind `cwd` (which must be
// absolute), "." and ".." resolved lexically, repeated '/' folded, no
// trailing '/' but at the root. False, `out` untouched, when `cwd` is needed
// but not absolute, a ".." climbs above the root, or the result is longer
// than out_size - 1 or kPathMax bytes.
bool normalize_path(char* out, std::size_t out_size, const char* cwd, const char* path);

// Whether `name` matches `pattern` byte by byte: '*' any run of bytes, '?'
// any one byte, every other byte only itself.
bool wildcard_match(const char* pattern, const char* name);

} // namespace platform
