// The safe copy of one proposal member: into a temporary file in the
// destination directory, renamed over the name only when complete. Prints
// nothing; what the dialogue needs comes through CopyHooks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/copy_log.h"
#include "platform/disk.h"
#include "platform/sha256.h"

namespace transfer {

enum class Outcome {
    copied,  // the copy is complete under the destination name
    counted, // the same source was copied to this name earlier in this write
    failed,  // nothing at the name changed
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
    // True to hear how a slow copy goes on: from the first progress call on,
    // every chunk is flushed to the medium before it counts.
    virtual bool wants_progress() { return false; }
    // Half a second into a file's copy and then after each chunk: `on_medium`
    // bytes of `size` are on the medium.
    virtual void progress(std::uint64_t /*on_medium*/, std::uint64_t /*size*/) {}
};

struct CopyJob {
    const char* source;
    const char* dest;
    std::uint64_t size; // bytes recorded when the file was selected
    int member;         // k, for the entries of model::CopyLog
    // Hashes the bytes as they are copied, into log.member_digest; then the
    // data goes through the buffer. nullptr: the kernel may copy in place.
    platform::Sha256* hash;
};

struct CopyBuffer {
    char* bytes;
    std::size_t size; // the chunk: at least 1 byte
};

// 20 units of `unit_bytes`; 0 when that is not a size this host can hold.
std::size_t chunk_bytes(std::int64_t unit_bytes);

// One call of the copy (a Write or the copy of a Move): the destination
// directory that its renamed copies stand in, held open until it is synced.
struct WriteCall {
    int dir_fd;            // -1: no copy renamed since the last sync
    platform::FileId dir_id;
    char dir_path[platform::kPathBytes];   // of dir_fd, for the report
    int members;           // 1 + the highest member copied in this call
    int error;             // of the first directory sync that failed, 0 for none
    char failed_dir[platform::kPathBytes]; // the directory whose sync failed
};

// Starts a call: from now on the log counts copies as made in this call.
void begin_write(model::CopyLog& log, WriteCall& call);

// Copies one member and sets its entries in `log`: member_copied true only
// for copied and counted, member_source and member_copy, member_digest when
// hashed, and the new copy in `written`. The copy stands under its name,
// its data on the disk; its name is on the disk only after end_write.
CopyResult copy_member(const CopyJob& job, CopyBuffer buffer, model::CopyLog& log, WriteCall& call,
                       CopyHooks& hooks);

// The end of the call's durability: the directory of its copies synced,
// once. A failed sync (error returned, call.failed_dir names the directory)
// takes back every copy of the call: no member counts as copied, so a Move
// deletes none of their sources and the accept assigns none of them; the
// copies stay under their names. A file system that cannot sync a
// directory counts as synced.
int end_write(model::CopyLog& log, WriteCall& call);

} // namespace transfer
