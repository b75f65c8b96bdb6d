// The safe copy of one proposal member: into a temporary file in the
// destination directory, renamed over the name only when complete. Prints
// nothing; what the dialogue needs comes through CopyHooks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/copy_log.h"

namespace transfer {

enum class Outcome {
    copied,  // the copy is complete under the destination name
    counted, // the same source was copied to this name earlier in this write
    failed,  // nothing at the name changed, unless only the directory's sync failed
};

enum class Fault {
    none,
    system, // `error` holds the errno
    not_regular,
    shorter,
    longer,
    changed,
    is_source,
    selected_there,
    written_earlier,
    written_in_call,
    log_full,
};

struct CopyResult {
    Outcome outcome;
    Fault fault;
    int error;
    bool about_source; // the reason concerns the source, else the destination
};

// strerror, or the copy's own words for its findings.
const char* reason_text(const CopyResult& result);

class CopyHooks {
public:
    virtual ~CopyHooks() = default;
    // The open of `path` failed with `error`: true tries it again.
    virtual bool retry_input(const char* path, int error) = 0;
    virtual bool retry_output(const char* path, int error) = 0;
    // Both files are open; the bytes follow.
    virtual void copying(const char* source, const char* dest) = 0;
    // The temporary file `temp_name`, made in the directory of `dest`, could
    // not be removed after the copy failed (`error`): it stays there.
    virtual void temp_left(const char* /*dest*/, const char* /*temp_name*/, int /*error*/) {}
};

struct CopyJob {
    const char* source;
    const char* dest;
    std::uint64_t size; // bytes recorded when the file was selected
    int member;         // k, for the entries of model::CopyLog
};

struct CopyBuffer {
    char* bytes;
    std::size_t size; // the chunk: at least 1 byte
};

// 20 units of `unit_bytes`; 0 when that is not a size this host can hold.
std::size_t chunk_bytes(std::int64_t unit_bytes);

// Starts a write: from now on the log counts copies as made in this call.
void begin_write(model::CopyLog& log);

// Copies one member and sets its entries in `log`: member_copied true only
// for copied and counted, member_source and member_copy, and the new copy in
// `written`.
CopyResult copy_member(const CopyJob& job, CopyBuffer buffer, model::CopyLog& log, CopyHooks& hooks);

} // namespace transfer
