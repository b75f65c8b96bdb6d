/*
 * Joins the directory of a file's specification to its stored name; the pattern split off is not
 * used.
 */
#include "model/source_path.h"

#include "os/file_search.h"
#include "os/paths.h"

namespace model {

bool source_path(const model::RunState& rs, int i, char* out, std::size_t out_size)
{
    char dir[os::kPathBytes];
    char pattern[os::kNameBytes];
    os::split_path(rs.paths[rs.sourcePa[i]], dir, pattern);
    return os::merge_path(out, out_size, dir, rs.f_name[i]);
}

} // namespace model
