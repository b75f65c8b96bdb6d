#include "listing/rows.h"

#include "terminal/console.h"

namespace listing {

void print_header()
{
    terminal::cprintf("FID SourceFName       Size  AllocUnits Source#=Specification\n");
}

void print_row(const model::RunState& rs, int fid, int i, std::int64_t units)
{
    const int source = rs.sourcePa[i];
    terminal::cprintf("%3d %-12s   %7ld   %5ld    %2d=%-25s\n", fid, rs.f_name[i],
                      static_cast<long>(rs.size[i]), static_cast<long>(units), source + 1,
                      rs.paths[source]);
}

} // namespace listing
