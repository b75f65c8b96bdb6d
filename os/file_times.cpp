/*
 * Sets a file's modification time from nanoseconds since the epoch, and turns a local calendar
 * date into the same kind of count.
 */
#include "os/file_times.h"

#include <cerrno>
#include <ctime>

#include <sys/stat.h>

namespace os {

int set_modification_time(int fd, std::int64_t mtime_ns)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    // Rounds down and not towards zero, because tv_nsec must not be negative: -1 becomes second -1
    // plus 999999999 ns.
    times[1].tv_sec = static_cast<time_t>(mtime_ns >= 0 ? mtime_ns / 1000000000 : (mtime_ns - 999999999) / 1000000000);
    times[1].tv_nsec = static_cast<long>(mtime_ns - static_cast<std::int64_t>(times[1].tv_sec) * 1000000000);
    return futimens(fd, times) == 0 ? 0 : errno;
}

std::int64_t local_time_ns(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(mktime(&t)) * 1000000000;
}

} // namespace os
