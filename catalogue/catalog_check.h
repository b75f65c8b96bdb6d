// zeb --check CATALOG: finds each copy the catalogue lists (the newest line
// of each) at its destination, or where the user says its diskette is now,
// and compares size and SHA-256. A copy is not reached, and not compared,
// where another file system stands at its destination now, where a FAT
// medium there has another diskette's serial, or, in a check of every
// diskette, where a later diskette used its destination again.
#pragma once

#include <cstdint>

namespace catalogue {

// Where the check's lines go, each without its line break: `report` for the
// findings and the summary (standard output), `error` for why the
// catalogue cannot be read or a diskette asked for is not in it (standard
// error). A check that takes longer than kProgressAfterMs shows its
// progress through `progress` when `wants_progress` says so; `end_progress`
// takes it away again, before each report and at the end.
class CheckOutput {
public:
    virtual ~CheckOutput() = default;
    virtual void report(const char* line) = 0;
    virtual void error(const char* line) = 0;
    virtual bool wants_progress() { return false; }
    virtual void progress(const char* /*text*/) {}
    virtual void end_progress() {}
};

constexpr std::int64_t kProgressAfterMs = 500;

// The exit status of the check.
constexpr int kCheckIntact = 0;     // every copy asked for was found intact
constexpr int kCheckFailed = 1;     // a copy is missing, unreadable or differs
constexpr int kCheckUnreadable = 2; // the catalogue cannot be read, or holds no diskette asked for
constexpr int kCheckUnreached = 3;  // nothing differs, but some copies could not be reached

// The diskettes asked for, by number and range; none: every diskette.
constexpr int kMaxDisketteRanges = 64;
struct DisketteRange {
    std::uint32_t first;
    std::uint32_t last;
};
struct DisketteChoice {
    int count;
    DisketteRange ranges[kMaxDisketteRanges];
};
bool is_chosen(const DisketteChoice& choice, std::uint32_t diskette);

// A diskette asked for is the one of that number that the catalogue's last
// run to write one wrote. `at`, when given, is where the diskettes asked for
// are now, as ZEB_DRIVE_x takes a drive: a directory or an image, relative
// to the current directory, its last component's '#' runs standing for the
// number of the medium each diskette was written to (its own number when
// the catalogue records none).
struct CheckRequest {
    const char* catalog;
    DisketteChoice diskettes;
    const char* at; // null: each at the destination it was written to
};

// Reads the catalogue to learn it whole, then again to compare (and once
// more to count, for the progress). Uses static storage; one check at a time.
int check_catalog(const CheckRequest& request, CheckOutput& out);

// Every diskette, each at its destination.
int check_catalog(const char* catalog_path, CheckOutput& out);

} // namespace catalogue
