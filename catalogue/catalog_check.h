// zeb --check CATALOG: finds each written or moved file of the catalogue at
// its destination and compares size and SHA-256. Destinations that another
// file system now stands on, or that a later diskette used again, are
// listed as not reachable and not compared.
#pragma once

namespace catalogue {

// Where the check's lines go, each without its line break: `report` for the
// findings and the summary (standard output), `error` for why the
// catalogue cannot be read (standard error).
class CheckOutput {
public:
    virtual ~CheckOutput() = default;
    virtual void report(const char* line) = 0;
    virtual void error(const char* line) = 0;
};

// The exit status of the check.
constexpr int kCheckIntact = 0;     // every reachable copy is intact
constexpr int kCheckFailed = 1;     // a copy is missing, unreadable or differs
constexpr int kCheckUnreadable = 2; // the catalogue cannot be read; nothing compared

// Reads the catalogue twice: once to validate every line and learn the last
// diskette on each destination, once to compare. Uses static storage; one
// check at a time.
int check_catalog(const char* catalog_path, CheckOutput& out);

} // namespace catalogue
