#include "os/clock.h"

#include <time.h>

namespace os {

std::int64_t monotonic_ms()
{
    struct timespec now {};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        return 0; // cannot fail for CLOCK_MONOTONIC
    }
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace os
