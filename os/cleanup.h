// The temporary files the copies have open (a call keeps a few of them until
// it syncs and renames them together), and the private folders a call
// stages its files in, so that a signal or an exit in the middle removes
// them. Async-signal-safe to remove.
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
// The folder `name` in the open directory `parent_fd`, open as `folder_fd`:
// both must stay open until it is forgotten. A signal removes the files in
// it, then the folder; one registered later (a folder inside it) goes
// first. False when kMaxTempFolders are registered, or the name does not fit.
constexpr int kMaxTempFolders = 4;
bool register_temp_folder(int parent_fd, const char* name, int folder_fd);
void forget_temp_folder(int folder_fd);

// Unlinks every registered file, then empties and removes every registered
// folder; signal-safe.
void remove_temp_file();

} // namespace os
