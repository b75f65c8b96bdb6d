/*
 * Joins a file's own name to the directory of its source path.
 */
#include "transfer/source_path.h"

#include "platform/disk.h"
#include "platform/paths.h"

namespace transfer {

bool source_path(const model::RunState& rs, int i, char* out, std::size_t out_size)
{
    char dir[platform::kPathBytes];
    char pattern[platform::kNameBytes];
    // Only dir is used further; pattern just receives the split-off rest.
    platform::split_path(rs.paths[rs.sourcePa[i]], dir, pattern);
    return platform::merge_path(out, out_size, dir, rs.f_name[i]);
}

} // namespace transfer
