// The temporary files the copies have open (a call keeps a few of them until
// it syncs and renames them together), so that a signal or an exit in the
// middle removes them. Async-signal-safe to remove.
#pragma once

#include <cstddef>

namespace os {

constexpr std::size_t kTempNameBytes = 64; // a temporary file's name, NUL included
constexpr int kMaxTempFiles = 64;          // registered at once

// The file `name` (no '/') in the open directory `dir_fd`, which must stay
// open until the file is forgotten. False, and nothing registered, when the
// name does not fit kTempNameBytes or kMaxTempFiles are registered.
bool register_temp_file(int dir_fd, const char* name);
void forget_temp_file(int dir_fd, const char* name);
void remove_temp_file(); // unlink every registered file; signal-safe

} // namespace os
