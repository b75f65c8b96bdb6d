// The one temporary file a copy may have open, so that a signal or an exit
// in the middle of the copy removes it. Async-signal-safe to remove.
#pragma once

#include <cstddef>

namespace platform {

constexpr std::size_t kTempNameBytes = 64; // a temporary file's name, NUL included

// The file `name` (no '/') in the open directory `dir_fd`, which must stay
// open until the file is forgotten. A name that does not fit
// kTempNameBytes is not registered.
void register_temp_file(int dir_fd, const char* name);
void forget_temp_file();
void remove_temp_file(); // unlink the registered file, if any; signal-safe

} // namespace platform
