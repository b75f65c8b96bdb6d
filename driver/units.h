// Allocation units a file needs on the diskette in work: an empty file needs
// none, any other the ceiling of its size over the unit size.
#pragma once

#include <cstdint>

namespace driver {

inline std::int64_t unit_count(std::uint64_t size_bytes, std::int64_t unit_bytes)
{
    if (size_bytes == 0)
        return 0;
    return static_cast<std::int64_t>((size_bytes - 1) / static_cast<std::uint64_t>(unit_bytes) + 1);
}

} // namespace driver
