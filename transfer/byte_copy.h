// The bytes of one file, from its source to the file its copy goes into:
// in place by the kernel where it takes them, else through the buffer (and
// the hash); once a copy is slow and someone watches, flushed chunk by
// chunk, so that what counts as copied is on the medium.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/sha256.h"

namespace transfer {

struct CopyBuffer {
    char* bytes;
    std::size_t size; // the chunk: at least 1 byte
};

// Who watches a slow copy.
class ProgressWatch {
public:
    virtual ~ProgressWatch() = default;
    // True to hear how a slow copy goes on: from the first progress call on,
    // every chunk is flushed to the medium before it counts.
    virtual bool wants_progress() { return false; }
    // Half a second into a file's copy and then after each chunk: `on_medium`
    // bytes of `size` are on the medium.
    virtual void progress(std::uint64_t /*on_medium*/, std::uint64_t /*size*/) {}
};

enum class ByteFault { none, system, shorter, longer };

struct ByteResult {
    ByteFault fault;
    int error;         // system: the errno
    bool about_source; // the fault is the source's, else the copy's
};

// Exactly `size` bytes from `from` to `to`, and no byte more in `from`.
// With `hash`, the bytes go through the buffer and the hash (begun by the
// caller), hashed in a second thread while they are written when it can be
// had, and all of them hashed when this returns; without, the kernel may
// copy them in place. The bytes of a copy that `is_scratch` are never sent
// to the disk ahead of time nor flushed for progress.
ByteResult move_bytes(int from, int to, std::uint64_t size, CopyBuffer buffer, os::Sha256* hash,
                      ProgressWatch& watch, bool is_scratch);

} // namespace transfer
