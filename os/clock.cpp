#include "os/clock.h"

#include <time.h>

namespace os {
namespace {

// Constant-initialised, so no static constructor can read it unset.
ClockMs test_clock_ms = nullptr;

std::int64_t system_monotonic_ms()
{
    struct timespec now {};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        return 0; // cannot fail for CLOCK_MONOTONIC
    }
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

std::int64_t monotonic_ms()
{
    if (test_clock_ms != nullptr) {
        return test_clock_ms();
    }
    return system_monotonic_ms();
}

void set_clock_for_tests(ClockMs clock_ms) { test_clock_ms = clock_ms; }

} // namespace os
