// The directory search of the source selection: host paths ('/' separates,
// names case-sensitive), ordinary files matching a wildcard pattern, in
// byte order of their names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/limits.h"

namespace os {

// Matches one search can deliver; the file table holds 1000, so one more
// tells the caller that a specification would overflow it.
constexpr int kMaxMatches = 1001;

struct ffblk {
    char ff_name[kNameBytes];
    std::uint64_t ff_fsize;
    FileId ff_id;   // of the file found, so a copy can tell a selected file where it stands
    int next_match; // the search's own cursor
};

// Ordinary files (a link counting as its target; no directories, devices,
// broken links or names beginning with '.') matching `spec`: the directory
// part up to the last '/' literal, '*' and '?' the only wildcards in the
// name. Matches come in byte order of their names. 0 while a file is found.
// One search at a time: a findfirst ends the search before it.
int findfirst(const char* spec, ffblk* rec);
int findnext(ffblk* rec);

// The search never finds this file (the run's own catalogue), under any
// name or link. A later call replaces the file hidden.
void hide_from_search(const FileId& id);

} // namespace os
