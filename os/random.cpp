/*
 * Fills a 32-bit value from the kernel's random source.
 */
#include "os/random.h"

#include <cerrno>

#include <sys/random.h>

namespace os {

int random_u32(std::uint32_t* out)
{
    std::uint32_t value = 0;
    for (;;) {
        const ssize_t got = getrandom(&value, sizeof value, 0);
        if (got == static_cast<ssize_t>(sizeof value))
            break;
        // A short count falls through too, and the next turn overwrites it.
        if (got < 0 && errno != EINTR)
            return errno;
    }
    *out = value;
    return 0;
}

} // namespace os
