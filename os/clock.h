// The monotonic clock, for how long a piece of work has taken.
#pragma once

#include <cstdint>

namespace os {

// Milliseconds since an arbitrary start; never goes back.
std::int64_t monotonic_ms();

} // namespace os
