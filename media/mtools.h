// mtools' programs (mformat, mcopy, mdel, mren, mlabel) run as
// children by argument vector, in a group of their own: environment
// LC_ALL=C.UTF-8, MTOOLSRC=/dev/null, a fixed PATH and every variable that
// changes names pinned to mtools' defaults (the configuration files, which
// MTOOLSRC does not keep from being read, give way to the environment);
// nothing of the caller's; standard input from /dev/null. Only the exit
// status tells a failure; a failure becomes one line of the program's own.
// The note mtools prints of a block device that tells no geometry (a loop
// device), after which it goes on with the boot sector's, is no failure and
// never those words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace media {

// The runs on a diskette written in place, in a drive's block device, from
// set_in_place_write to its clearing (null): each is spared by the
// program's ending signals, which let it finish first; its time limit grows
// with the `bytes` the runs may write (a real drive writes some tens of
// kilobytes a second); `watch` (when not null) is called with `context`
// while it runs.
struct InPlaceWrite {
    std::uint64_t bytes;
    void (*watch)(void* context);
    void* context;
};
void set_in_place_write(const InPlaceWrite* write);

// Runs argv (argv[0] the program's name, looked for on /usr/bin:/bin). True
// when it exited with status 0. Otherwise `message` holds why: the
// program's own first line of output ("mcopy: Disk full"), or that it could
// not run, was killed, or took too long. `is_silent` (when given) tells a
// failure that the program gave no word for, as mcopy's skip of a clash.
bool run_mtool(const char* const argv[], char* message, std::size_t message_size, bool* is_silent = nullptr);

// How many times `program` ("mcopy", "mdir" ...) has been run: what a call
// costs in child programs, for its tests and benchmarks.
int mtool_runs(const char* program);

} // namespace media
