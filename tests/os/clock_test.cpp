/*
 * Checks the millisecond clock against CLOCK_MONOTONIC, and that a function put in its place
 * answers until null brings the system's clock back.
 */
#include "os/clock.h"

#include <time.h>

#include <cstdint>

#include <gtest/gtest.h>

namespace {

std::int64_t fixed_ms = 0;
std::int64_t fixed_clock_ms() { return fixed_ms; }

std::int64_t system_ms()
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

TEST(Clock, ReadsTheSystemsMonotonicClock)
{
    // Readings on both sides bracket the value, so no tolerance is needed: each is cut down to
    // whole milliseconds in the same way.
    const std::int64_t before_ms = system_ms();
    const std::int64_t got_ms = os::monotonic_ms();
    EXPECT_GE(got_ms, before_ms);
    EXPECT_LE(got_ms, system_ms());
}

TEST(Clock, AnswersATestsClockUntilItIsTakenAway)
{
    os::set_clock_for_tests(fixed_clock_ms);
    fixed_ms = 7;
    EXPECT_EQ(os::monotonic_ms(), 7);
    fixed_ms = 1500;
    EXPECT_EQ(os::monotonic_ms(), 1500);
    os::set_clock_for_tests(nullptr);
    const std::int64_t before_ms = system_ms();
    EXPECT_GE(os::monotonic_ms(), before_ms);
}

} // namespace
