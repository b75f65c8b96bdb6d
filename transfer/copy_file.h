// The safe copy of one proposal member: into a temporary file in the
// destination directory, renamed over the name only when complete. Prints
// nothing; what the dialogue needs comes through CopyHooks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/copy_log.h"
#include "os/cleanup.h"
#include "os/file_search.h"
#include "os/sha256.h"

namespace transfer {

enum class Outcome {
    copied,  // the copy is complete: under its name once the call settles it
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
    is_image, // the source is the destination's diskette image
    image,    // the image took no copy: image_reason() says why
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
    // The temporary file `temp_name` in the directory `dir` could not be
    // removed after the copy failed (`error`): it stays there.
    virtual void temp_left(const char* /*dir*/, const char* /*temp_name*/, int /*error*/) {}
    // A copy that copy_member called complete failed when the call synced
    // it or gave it its name: member `member` is not copied.
    virtual void settle_failed(int /*member*/, const CopyResult& /*result*/) {}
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
    os::Sha256* hash;
    // The diskette image the copy goes into, under `image_name` in its root,
    // its session open (media/image_session.h): the copy is put into it,
    // read back and compared at once, and waits for no name. `dest` then
    // shows IMAGE::NAME. nullptr: the destination is a directory.
    const char* image = nullptr;
    const char* image_name = nullptr;
};

struct CopyBuffer {
    char* bytes;
    std::size_t size; // the chunk: at least 1 byte
};

// 20 units of `unit_bytes`; 0 when that is not a size this host can hold.
std::size_t chunk_bytes(std::int64_t unit_bytes);

// Copies that a call syncs and renames together: a disk commits a run of
// syncs of files already written much faster than syncs between writes.
constexpr int kCallWindow = os::kMaxTempFiles;

// A copy complete in its temporary file, open, waiting for its sync and name.
struct PendingCopy {
    int member;
    int fd;
    char temp_name[os::kTempNameBytes];
    char dest_name[os::kNameBytes];
};

// One call of the copy (a Write or the copy of a Move): the destination
// directory its copies are made in, held open until it is synced, and the
// copies waiting there.
struct WriteCall {
    int dir_fd; // -1: none held
    os::FileId dir_id;
    char dir_path[os::kPathBytes]; // of dir_fd, for the reports
    PendingCopy pending[kCallWindow];
    int pending_count;
    int window; // copies settled together: 1 once a settle was slow to watch
    int members;                           // 1 + the highest member copied in this call
    int error;                             // of the first directory sync that failed, 0 for none
    char failed_dir[os::kPathBytes]; // the directory whose sync failed
};

// Starts a call: from now on the log counts copies as made in this call.
void begin_write(model::CopyLog& log, WriteCall& call);

// Copies one member into a temporary file: every byte checked, exactly the
// recorded number, the source holding no more and unchanged. It then waits
// in the call; settle_copies syncs it and gives it its name, after which
// `log` has it: member_copied, member_copy and the copy in `written`.
// member_source, member_digest (when hashed) are set at once; counted is
// final at once.
CopyResult copy_member(const CopyJob& job, CopyBuffer buffer, model::CopyLog& log, WriteCall& call,
                       CopyHooks& hooks);

// The waiting copies synced, then each put under its name (put_under_name),
// in the order they were made; a failure goes to hooks.settle_failed and
// leaves the name as it was. Runs by itself when the call's window is full
// (kCallWindow copies, or each copy once a settle took half a second while
// the hooks watch: a slow medium), before a copy to a name one of them
// waits for, and at end_write.
void settle_copies(model::CopyLog& log, WriteCall& call, CopyHooks& hooks);

// The end of the call's durability: the waiting copies settled, then the
// directory of the call's copies synced, once. A failed sync (error
// returned, call.failed_dir names the directory) takes back every copy of
// the call: no member counts as copied, so a Move deletes none of their
// sources and the accept assigns none of them; the copies stay under their
// names. A file system that cannot sync a directory counts as synced.
int end_write(model::CopyLog& log, WriteCall& call, CopyHooks& hooks);

// Takes back every copy of the call, as a failed sync does: when a diskette
// image could not take them at the end of the call.
void take_back_call(model::CopyLog& log, const WriteCall& call);

} // namespace transfer
