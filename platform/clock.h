// The clock the program reads while it works: milliseconds since some fixed
// point, never going back.
#pragma once

namespace platform {

long monotonic_ms();

} // namespace platform
