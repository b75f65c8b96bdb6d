// The monotonic clock, for how long a piece of work has taken. A test
// binary may put a clock of its own in its place.
#pragma once

#include <cstdint>

namespace os {

// Milliseconds since an arbitrary start; never goes back. CLOCK_MONOTONIC,
// unless a test binary has set a clock of its own.
std::int64_t monotonic_ms();

// A clock in milliseconds that never goes back.
using ClockMs = std::int64_t (*)();

// Test binaries only, before the program runs: monotonic_ms() answers
// `clock_ms` from then on; null sets CLOCK_MONOTONIC again.
void set_clock_for_tests(ClockMs clock_ms);

} // namespace os
