// Pure path services: lexical normalisation of a path, its split into
// directory and name and their merge, and the wildcard match of a name.
// No system calls but the current directory's.
#pragma once

#include <cstddef>

namespace os {

// Absolute form of `path`: a relative one is put behind `cwd` (which must be
// absolute), "." and ".." resolved lexically, repeated '/' folded, no
// trailing '/' but at the root. False, `out` untouched, when `cwd` is needed
// but not absolute, a ".." climbs above the root, or the result is longer
// than out_size - 1 or kPathMax bytes.
bool normalize_path(char* out, std::size_t out_size, const char* cwd, const char* path);

// Whether `name` matches `pattern` byte by byte: '*' any run of bytes, '?'
// any one byte, every other byte only itself.
bool wildcard_match(const char* pattern, const char* name);

// Bytes of `path` up to and including its last '/'; 0 when it has none.
std::size_t dir_length(const char* path);
// dir receives everything up to and including the last '/' (kPathBytes),
// name the rest (kNameBytes; a longer rest is cut).
void split_path(const char* path, char* dir, char* name);
// dir, with a '/' added unless empty or ending in one, then name. False
// when the result would not fit in out_size - 1 bytes.
bool merge_path(char* out, std::size_t out_size, const char* dir, const char* name);

// Textual full path: a relative path is put behind the current directory,
// "." and ".." resolved lexically, no trailing '/' but at the root. False,
// `out` untouched, when the current directory cannot be read (errno then
// getcwd's), a ".." climbs above the root, or the result is longer than
// out_size - 1 (errno ENAMETOOLONG for both).
bool fullpath(char* out, const char* path, std::size_t out_size);

// The current directory (getcwd) into out (kPathBytes): 0, or the errno.
int current_directory(char* out);

} // namespace os
