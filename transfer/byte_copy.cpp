#include "transfer/byte_copy.h"

#include "os/clock.h"
#include "os/file_io.h"
#include "transfer/hash_beside.h"

namespace transfer {

namespace {

// Behind this many bytes written the medium is set to work on them, so the
// file's sync waits for the last stretch only.
constexpr std::uint64_t kWriteBehindBytes = 8u << 20;

constexpr std::int64_t kSlowCopyMs = 500;
constexpr std::int64_t kQuickFlushMs = 50;

constexpr ByteResult kDone{ByteFault::none, 0, false};

ByteResult system_fault(int error, bool about_source) { return {ByteFault::system, error, about_source}; }

struct Transfer {
    int from;
    int to;
    std::uint64_t size;
    CopyBuffer buffer;
    os::Sha256* hash;
    HashBeside* beside; // hashes in its own thread; null: the hash here
    ProgressWatch& watch;
    bool is_in_kernel;
    bool is_scratch; // its bytes need never reach a disk
    bool is_watched;
    std::int64_t start_ms;
    std::uint64_t done;    // bytes written
    std::uint64_t flushed; // bytes on the medium, once watched
    std::uint64_t started; // bytes whose writing to the medium was started
};

bool is_slow(const Transfer& t) { return os::monotonic_ms() - t.start_ms >= kSlowCopyMs; }

// One chunk of `want` bytes; the kernel's copy falls back to the buffer for
// the rest of the file when it is refused or comes short, and read_full then
// tells a short source from a file system that copies nothing in place.
ByteResult copy_chunk(Transfer& t, std::size_t want)
{
    std::size_t went = 0;
    if (t.is_in_kernel) {
        const os::RangeCopy r = os::copy_range(t.from, t.to, want);
        if (r.error != 0 && !r.refused)
            return system_fault(r.error, false);
        went = r.count;
        t.is_in_kernel = went == want;
    }
    if (went < want) {
        const std::size_t rest = want - went;
        char* bytes = t.beside != nullptr ? t.beside->room(rest) : t.buffer.bytes;
        const os::ReadResult got = os::read_full(t.from, bytes, rest);
        if (got.error != 0)
            return system_fault(got.error, true);
        if (got.count < rest)
            return {ByteFault::shorter, 0, true};
        // A failure sticks in the hash, for the end.
        if (t.beside != nullptr)
            t.beside->fill(rest);
        else if (t.hash != nullptr)
            t.hash->update(bytes, rest);
        if (const int error = os::write_full(t.to, bytes, rest); error != 0)
            return system_fault(error, false);
    }
    t.done += want;
    return kDone;
}

// Flushes the written bytes not yet on the medium, told to the watch piece
// by piece once watched. Unwatched, a piece that went quickly doubles the
// next, so a fast disk takes few steps and a slow medium one chunk a step.
ByteResult flush_written(Transfer& t)
{
    std::uint64_t piece = t.buffer.size;
    while (t.flushed < t.done) {
        const std::uint64_t count = t.done - t.flushed < piece ? t.done - t.flushed : piece;
        const std::int64_t before = os::monotonic_ms();
        if (const int error = os::flush_range(t.to, t.flushed, count); error != 0)
            return system_fault(error, false);
        t.flushed += count;
        t.is_watched = t.is_watched || is_slow(t);
        if (t.is_watched)
            t.watch.progress(t.flushed, t.size);
        else if (os::monotonic_ms() - before < kQuickFlushMs && piece < t.size)
            piece *= 2;
    }
    return kDone;
}

} // namespace

namespace {

// The hasher has every slot back on every way out of a copy: the hash is
// then the caller's alone again.
class Drained {
public:
    explicit Drained(HashBeside* beside) : beside_(beside) {}
    Drained(const Drained&) = delete;
    Drained& operator=(const Drained&) = delete;
    ~Drained()
    {
        if (beside_ != nullptr)
            beside_->drain();
    }

private:
    HashBeside* beside_;
};

// The second thread when it is worth it and can be had; a slot holds a
// chunk at least.
HashBeside* beside_for(os::Sha256* hash, std::uint64_t size, CopyBuffer& buffer)
{
    if (hash == nullptr || !HashBeside::is_worth_it(size) || !hash_beside().begin(*hash))
        return nullptr;
    if (buffer.size > HashBeside::kSlotBytes)
        buffer.size = HashBeside::kSlotBytes;
    return &hash_beside();
}

// After the last chunk: no byte more in the source, and the written bytes
// on their way to the medium.
ByteResult end_of_file(Transfer& t)
{
    // The medium starts on the last stretch at once, while the hasher
    // finishes and the next files are copied: the syncs of a group of
    // copies then wait for little.
    if (!t.is_scratch && t.done > t.started)
        os::start_writeback(t.to, t.started, t.done - t.started); // advice: a refusal loses nothing
    const os::ReadResult extra = os::read_full(t.from, t.buffer.bytes, 1);
    if (extra.error != 0)
        return system_fault(extra.error, true);
    if (extra.count != 0)
        return {ByteFault::longer, 0, true};
    // The page cache takes a small file at once and the medium takes its
    // time in the sync: flushed here, the time shows.
    if (!t.is_scratch && t.watch.wants_progress())
        return flush_written(t);
    return kDone;
}

} // namespace

ByteResult move_bytes(int from, int to, std::uint64_t size, CopyBuffer buffer, os::Sha256* hash,
                      ProgressWatch& watch, bool is_scratch)
{
    HashBeside* beside = beside_for(hash, size, buffer);
    const Drained drained(beside);
    Transfer t{from, to, size, buffer, hash, beside, watch, hash == nullptr, is_scratch, false, os::monotonic_ms(),
               0, 0, 0};
    std::uint64_t remaining = t.size;
    while (remaining > 0) {
        const std::size_t want = remaining < t.buffer.size ? static_cast<std::size_t>(remaining) : t.buffer.size;
        if (const ByteResult r = copy_chunk(t, want); r.fault != ByteFault::none)
            return r;
        remaining -= want;
        if (!t.is_scratch && t.done - t.started >= kWriteBehindBytes) {
            os::start_writeback(t.to, t.started, t.done - t.started); // advice: a refusal loses nothing
            t.started = t.done;
        }
        if (!t.is_scratch && !t.is_watched && t.watch.wants_progress() && is_slow(t))
            t.is_watched = true;
        if (t.is_watched) {
            if (const ByteResult r = flush_written(t); r.fault != ByteFault::none)
                return r;
        }
    }
    return end_of_file(t);
}

} // namespace transfer
