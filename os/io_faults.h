// Test seam of the file services: the nth call (1-based, counted from the
// setting) of one kind fails with `error`, once, as the system call would.
#pragma once

namespace os {

// write_full, sync_file, close_file (a faulted close still closes),
// sync_directory, the rename of commit_temp_file, the unlink of
// discard_temp_file, unlink_file and remove_stale_temps, the
// copy_file_range of copy_range, the sync_file_range of flush_range (whose
// fdatasync fallback then runs as it would), and Sha256::update, which
// fails as libcrypto would (the error is not used).
enum class FaultCall { write, fsync, close, dir_fsync, rename, unlink, copy_range, flush, hash };

// nth 0 disarms.
void set_io_fault(FaultCall call, int nth, int error);
// Every call disarmed.
void disarm_io_faults();

// For the file services: true, with the error, when this call is the one
// chosen to fail.
bool is_faulted(FaultCall call, int* error);

} // namespace os
