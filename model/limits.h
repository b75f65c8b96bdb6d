// The one bound of the file table, and every table of the layers below
// that must hold a row, an entry or a match for each file.
#pragma once

#include "os/file_search.h"
#include "search/feasibility.h"
#include "search/search_state.h"

namespace model {

constexpr int kMaxFiles = 1000;
// Specifications the table holds: an unattended run takes each file named
// on its command line as one; the dialogue asks for at most 10.
constexpr int kMaxSources = 1000;
constexpr int kDialogueSources = 10;

// A copy per proposal member, and a member per file.
constexpr int kMaxCopies = kMaxFiles;

static_assert(search::kMaxEntries >= kMaxFiles, "the unallocated list holds every file");
static_assert(search::kReachRows >= kMaxFiles + 1, "a pre-check row for every count of files");
static_assert(kDialogueSources <= kMaxSources, "the dialogue's specifications fit the table");
static_assert(os::kMaxMatches == kMaxFiles + 1,
              "one match more than the table holds tells a specification that would overflow it");

} // namespace model
