// The file copy of the Write and Move commands, and of the unattended runs.
#pragma once

#include <cstdint>

#include "model/run_state.h"
#include "os/sha256.h"

namespace transfer {

// How a write speaks with whoever runs it. The dialogue's console is the
// default: a Copying line per file, the retry questions (n ends the
// program), a slow copy's share behind its line. The notices about single
// files go through terminal::report either way.
class WriteVoice {
public:
    virtual ~WriteVoice() = default;
    enum class Retry { again, give_up, end_program };
    // The open of `path` failed with `error`.
    virtual Retry retry(const char* path, int error, bool is_input) = 0;
    // File `file_number` of `file_count` (from 1) is being copied.
    virtual void copying(int file_number, int file_count, const char* source, const char* dest) = 0;
    virtual bool wants_progress() = 0;
    // File `file_number` of `file_count` (from 1): `on_medium` of `size` bytes.
    virtual void progress(int file_number, int file_count, std::uint64_t on_medium, std::uint64_t size) = 0;
    virtual void file_done() = 0;
    // A temporary copy at `path` could not be removed after its copy failed.
    virtual void temp_left(const char* path, int error) = 0;
    // No copy buffer could be had: nothing is copied.
    virtual void no_buffer() = 0;
    virtual void call_done() = 0;
    // File `name` went onto the medium as `stored_name`; `what` says whose
    // name that is.
    virtual void stored(const char* name, const char* stored_name, const char* what) = 0;
};

// What the caller lends the copy: the hash the bytes go through (null: none,
// and the kernel may copy in place), what to do with the copies kept when
// the program ends inside the call (a declined retry), before it ends, and
// the voice (null: the dialogue's console).
struct WriteSupport {
    os::Sha256* hash;
    void (*before_exit)(const model::RunState& rs);
    WriteVoice* voice = nullptr;
};

// Copies each member of the proposal onto the medium of the destination
// drive under its stored name, safely (copy_member), and notes in rs.copies
// which members were copied completely. A failed copy is reported and the
// walk goes on. The console's voice ends the program (status 1) when the
// buffer cannot be had or the user declines to retry an open.
void bwrite(model::RunState& rs, const WriteSupport& support);

} // namespace transfer
