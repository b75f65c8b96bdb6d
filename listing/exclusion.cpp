#include "listing/exclusion.h"

#include "driver/units.h"
#include "listing/fid_list.h"
#include "listing/rows.h"
#include "platform/console.h"

namespace listing {

namespace {

constexpr int kMarked = -1;

void report_invalid(std::int64_t fid)
{
    platform::cprintf("\n   Invalid FID %3ld", static_cast<long>(fid));
}

// File index of the file at `position` of the unallocated list, counting
// marked files too so positions hold while one line is processed.
int file_at_position(const driver::RunState& rs, int position)
{
    int seen = -1;
    for (int i = 0; i < rs.n; ++i) {
        if (rs.dest_d[i] == 0 || rs.dest_d[i] == kMarked) {
            if (++seen == position)
                return i;
        }
    }
    return -1;
}

// File index of row `fid` (from 1) of the listing of excluded files.
int excluded_file(const driver::RunState& rs, int n, int d, std::int64_t fid)
{
    std::int64_t seen = 0;
    for (int i = 0; i < n; ++i) {
        if (rs.dest_d[i] == d || rs.dest_d[i] == kMarked) {
            if (++seen == fid)
                return i;
        }
    }
    return -1;
}

void settle_marks(driver::RunState& rs, int state)
{
    for (int i = 0; i < rs.n; ++i)
        if (rs.dest_d[i] == kMarked)
            rs.dest_d[i] = state;
}

} // namespace

void exclude(driver::RunState& rs, int d)
{
    char line[kFidLineMax + 1];
    const std::size_t length =
        read_fid_line("eXcluded", line);
    scan_fids(line, length, [&](std::int64_t fid) {
        if (fid < 1 || fid > rs.search.fn) {
            report_invalid(fid);
            return;
        }
        const int i = file_at_position(rs, rs.search.ch[fid - 1]);
        if (i >= 0 && rs.dest_d[i] == 0) {
            rs.dest_d[i] = kMarked;
            --rs.search.nalloc;
            ++rs.del;
        }
    });
    settle_marks(rs, d);
}

void show(const driver::RunState& rs, int n, int d)
{
    platform::cprintf("\nExcluded files:");
    platform::cprintf("\n");
    print_header();
    Totals totals;
    int fid = 0;
    for (int i = 0; i < n; ++i) {
        if (rs.dest_d[i] != d)
            continue;
        const std::int64_t units = driver::unit_count(rs.size[i], rs.AU_SIZE);
        print_row(rs, ++fid, i, units);
        totals.add(rs.size[i], units);
    }
    platform::cprintf("***TOTALS: Size %6ld,  AllocUnits%5ld\n", static_cast<long>(totals.size_bytes),
                      static_cast<long>(totals.units));
}

void revoke(driver::RunState& rs, int n, int d, int* del)
{
    const int listed = *del;
    char line[kFidLineMax + 1];
    const std::size_t length =
        read_fid_line("Recalled", line);
    scan_fids(line, length, [&](std::int64_t fid) {
        if (fid < 1 || fid > listed) {
            report_invalid(fid);
            return;
        }
        const int i = excluded_file(rs, n, d, fid);
        if (i >= 0 && rs.dest_d[i] == d) {
            rs.dest_d[i] = kMarked;
            ++rs.search.nalloc;
            --*del;
        }
    });
    settle_marks(rs, 0);
}

} // namespace listing
