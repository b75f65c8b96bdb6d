#include "transfer/source_path.h"

#include <cstring>

namespace transfer {

namespace {

bool put_parts(char* out, std::size_t out_size, const char* dir, std::size_t dir_len,
               const char* sep, const char* name)
{
    const std::size_t sep_len = std::strlen(sep);
    const std::size_t name_len = std::strlen(name);
    if (out_size == 0 || dir_len + sep_len + name_len >= out_size) {
        return false;
    }
    std::memcpy(out, dir, dir_len);
    std::memcpy(out + dir_len, sep, sep_len);
    std::memcpy(out + dir_len + sep_len, name, name_len + 1);
    return true;
}

} // namespace

bool source_path(const driver::RunState& rs, int i, char* out, std::size_t out_size)
{
    const char* spec = rs.paths[rs.sourcePa[i]];
    const char* last_slash = std::strrchr(spec, '/');
    const std::size_t dir_len = last_slash ? static_cast<std::size_t>(last_slash - spec) + 1 : 0;
    return put_parts(out, out_size, spec, dir_len, "", rs.f_name[i]);
}

bool join_path(char* out, std::size_t out_size, const char* dir, const char* name)
{
    const std::size_t dir_len = std::strlen(dir);
    const char* sep = (dir_len > 0 && dir[dir_len - 1] == '/') ? "" : "/";
    return put_parts(out, out_size, dir, dir_len, sep, name);
}

} // namespace transfer
