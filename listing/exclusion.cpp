/*
 * Turns a typed line of FIDs into marks on files and has the model apply them in one step once the
 * line is scanned. A bad FID is reported and skipped, and the rest of the line still counts.
 */
#include "listing/exclusion.h"

#include "listing/fid_list.h"
#include "listing/rows.h"
#include "model/allocation.h"
#include "terminal/console.h"

namespace listing {

namespace {

void report_invalid(std::int64_t fid)
{
    terminal::cprintf("\n   Invalid FID %3ld", static_cast<long>(fid));
}

} // namespace

void exclude(model::RunState& rs)
{
    char line[kFidLineMax + 1];
    const std::size_t length = read_fid_line("eXcluded", line);
    scan_fids(line, length, [&](std::int64_t fid) {
        // FIDs start at 1 and members at 0: with fn at 5, FIDs 1 to 5 pass and become members 0 to
        // 4.
        if (fid < 1 || fid > rs.search.fn) {
            report_invalid(fid);
            return;
        }
        model::mark_member(rs, static_cast<int>(fid - 1));
    });
    model::exclude_marked(rs);
}

void list_excluded(const model::RunState& rs)
{
    terminal::cprintf("\nExcluded files:");
    terminal::cprintf("\n");
    print_listing(rs, files_where(rs, model::is_excluded), TotalsLine::excluded);
}

void recall(model::RunState& rs)
{
    // The rows of the listing shown, however many this input recalls.
    const int listed = rs.del;
    char line[kFidLineMax + 1];
    const std::size_t length = read_fid_line("Recalled", line);
    scan_fids(line, length, [&](std::int64_t fid) {
        if (fid < 1 || fid > listed) {
            report_invalid(fid);
            return;
        }
        // Passed as typed, counted from 1, unlike the member index in exclude.
        model::mark_excluded_row(rs, static_cast<int>(fid));
    });
    model::recall_marked(rs);
}

} // namespace listing
