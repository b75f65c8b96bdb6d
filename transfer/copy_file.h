// The safe copy of one proposal member onto a medium (media/medium.h):
// every byte checked, exactly the recorded number, the source holding no
// more and unchanged, into a file the medium hands out and takes back. The
// copy never asks which kind of medium it writes to. Prints nothing; what
// the dialogue needs comes through CopyHooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/medium.h"
#include "model/copy_log.h"
#include "os/sha256.h"
#include "transfer/byte_copy.h"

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
    is_image, // the source is the file that holds the medium
    medium,   // the medium refused or failed: `why` says why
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
    media::Failure why; // Fault::medium
};

// strerror, or the copy's own words for its findings, or the medium's.
const char* reason_text(const CopyResult& result);

class CopyHooks : public ProgressWatch {
public:
    // The open of `path` failed with `error`: true tries it again.
    virtual bool retry_input(const char* path, int error) = 0;
    virtual bool retry_output(const char* path, int error) = 0;
    // Both files are open; the bytes follow.
    virtual void copying(const char* source, const char* dest) = 0;
    // The temporary file `temp_name` in the directory `dir` could not be
    // removed after the copy failed (`error`): it stays there.
    virtual void temp_left(const char* /*dir*/, const char* /*temp_name*/, int /*error*/) {}
    // A copy that copy_member called complete failed when the medium settled
    // it: member `member` is not copied.
    virtual void settle_failed(int /*member*/, const CopyResult& /*result*/) {}
    // Member `member`'s copy is stored as `stored`, a name the medium could
    // not foresee (mtools transliterated it).
    virtual void stored_as(int /*member*/, const char* /*stored*/) {}
    // A slow medium settles the call's copies: `on_medium` of the `size`
    // bytes of member `member`'s copy are on it.
    virtual void settle_progress(int /*member*/, std::uint64_t /*on_medium*/, std::uint64_t /*size*/) {}
};

struct CopyJob {
    const char* source;
    const char* dest;   // as the Copying line shows it (DIR/NAME, IMAGE::NAME)
    const char* name;   // the name on the medium (as name_for gave it)
    std::uint64_t size; // bytes recorded when the file was selected
    int member;         // k, for the entries of model::CopyLog
    // Hashes the bytes as they are copied, into log.member_digest; then the
    // data goes through the buffer. nullptr: the kernel may copy in place.
    os::Sha256* hash;
};

// 20 units of `unit_bytes`; 0 when that is not a size this host can hold.
std::size_t chunk_bytes(std::int64_t unit_bytes);

// A call's buffer of chunk_bytes(unit_bytes), freed with its owner; `bytes`
// null when it cannot be had.
struct ChunkBuffer {
    std::unique_ptr<char, void (*)(void*)> bytes;
    std::size_t size;
    CopyBuffer view() const { return CopyBuffer{bytes.get(), size}; }
};
ChunkBuffer chunk_buffer(std::int64_t unit_bytes);

// One call of the copy (a Write or the copy of a Move) on one medium: the
// log it records the copies in, and what the medium tells of them.
class WriteCall final : public media::CallListener {
public:
    // Starts a call: from now on the log counts copies as made in this call.
    // Failed, the medium takes no copy in it (copy_member must not be called).
    media::Failure begin(media::Medium& medium, model::CopyLog& log, CopyHooks& hooks);

    // Copies one member into a file of the medium's, then puts it there with
    // the source's modification time. member_source, member_name,
    // member_digest (when hashed) are set at once; counted is final at once;
    // member_copied, member_copy and the copy in `written` once the medium
    // keeps it (now, or when the call settles).
    CopyResult copy_member(const CopyJob& job, CopyBuffer buffer);

    // The end of the call's durability: every copy settled and the medium
    // made durable. False, with where and why in `end`, when that failed:
    // then every copy of the call is taken back (no member counts as
    // copied, so a Move deletes none of their sources and the accept
    // assigns none of them).
    bool end(media::CallEnd& end);

    // Takes back every copy of the call, as a failed end does.
    void take_back();

    // CallListener
    void kept(int member, const media::CopyId& id) override;
    void named(int member, const char* stored) override;
    void lost(int member, const media::Failure& why) override;
    void temp_left(const char* dir, const char* name, int error) override;
    bool is_watched() override;
    void progress(int member, std::uint64_t on_medium, std::uint64_t size) override;
    const char* digest(int member) override;

private:
    media::Medium* medium_ = nullptr;
    model::CopyLog* log_ = nullptr;
    CopyHooks* hooks_ = nullptr;
    bool is_begun_ = false;
    int members_ = 0;   // 1 + the highest member copied in this call
    int in_flight_ = 0; // copies put and not yet kept or lost
};

} // namespace transfer
