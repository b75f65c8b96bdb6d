// Random numbers from the kernel (getrandom), for what must differ between
// runs made in the same second, such as a new diskette's volume serial.
#pragma once

#include <cstdint>

namespace os {

// 0 and a random value, or the errno (ENOSYS where the kernel has no
// getrandom).
int random_u32(std::uint32_t* out);

} // namespace os
