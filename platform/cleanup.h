// The one temporary file a copy may have open, so that a signal or an exit
// in the middle of the copy removes it. Async-signal-safe to remove.
#pragma once

namespace platform {

void register_temp_file(const char* path); // path copied into static storage
void forget_temp_file();
void remove_temp_file(); // unlink the registered file, if any; signal-safe

} // namespace platform
