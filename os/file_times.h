// A file's modification time as the copies keep it, and the local calendar
// that FAT's dates are written in.
#pragma once

#include <cstdint>

namespace os {

// The modification time of the open file `fd` set to `mtime_ns`
// (nanoseconds since the epoch), its access time left as it is (futimens):
// 0, or the errno.
int set_modification_time(int fd, std::int64_t mtime_ns);

// The moment of the local date and time given (month and day from 1), as
// nanoseconds since the epoch (mktime, daylight saving time as the zone
// has it then).
std::int64_t local_time_ns(int year, int month, int day, int hour, int minute, int second);

} // namespace os
