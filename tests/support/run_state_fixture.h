// A zeroed run state in static storage (it is too large for the stack),
// with helpers to fill the file table.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "model/run_state.h"

namespace testing_support {

inline model::RunState& fresh_run_state()
{
    static model::RunState rs;
    std::memset(&rs, 0, sizeof rs);
    rs.d = 1;
    rs.drive = 1;
    rs.AU_SIZE = 512;
    return rs;
}

inline void add_file(model::RunState& rs, const char* name, std::uint64_t size, int source = 0)
{
    std::strncpy(rs.f_name[rs.n], name, sizeof rs.f_name[rs.n] - 1);
    rs.size[rs.n] = size;
    rs.sourcePa[rs.n] = source;
    ++rs.n;
}

// Files of the given sizes in 512-byte units, from source 0, on a diskette
// of `free_units`.
inline model::RunState& files_of_units(std::initializer_list<int> units, std::int64_t free_units)
{
    model::RunState& rs = fresh_run_state();
    std::strcpy(rs.paths[0], "/d/*");
    for (int u : units)
        add_file(rs, "F", static_cast<std::uint64_t>(u) * 512);
    rs.search.AL = free_units;
    return rs;
}

// The allocation state of every file, one digit each: "0120".
inline std::string states(const model::RunState& rs)
{
    std::string out;
    for (int i = 0; i < rs.n; ++i)
        out += std::to_string(rs.dest_d[i]);
    return out;
}

} // namespace testing_support
