// SHA-256 of a copy's bytes in a second thread while the copy goes on. The
// copy reads its chunks one after the other into a slot of a fixed pool and
// writes each out from there; a full slot is handed over, and the hasher
// takes the slots in order and gives each back once hashed. One hasher and
// one pool for the run, set up at the first file that needs them; nothing
// is allocated per file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "os/sha256.h"

namespace transfer {

class HashBeside {
public:
    HashBeside() = default;
    ~HashBeside();
    HashBeside(const HashBeside&) = delete;
    HashBeside& operator=(const HashBeside&) = delete;

    // The bytes a slot holds: a chunk at most is read into one at a time.
    static constexpr std::size_t kSlotBytes = 1u << 20;

    // A file of `size` bytes is worth a second thread: up to one slot the
    // handing over costs more than the hash.
    static bool is_worth_it(std::uint64_t size) { return size > kSlotBytes; }

    // Starts hashing a file into `hash`, which the caller has begun; false
    // when no pool or no thread could be had (the caller then hashes
    // itself).
    bool begin(os::Sha256& hash);
    // Room for `count` bytes (at most kSlotBytes) in the slot being filled,
    // or in the next one, once the hasher has given it back. What is read
    // there stays unchanged until drain.
    char* room(std::size_t count);
    // The `count` bytes at the last room are the file's next.
    void fill(std::size_t count);
    // Hands over the slot being filled and waits until every slot is
    // hashed: the hash is the caller's alone again.
    void drain();

private:
    static constexpr int kSlots = 4;

    bool set_up();
    static void run(void* self);
    void hash_slots();
    void hand_over();
    char* slot(int k) const { return pool_ + static_cast<std::size_t>(k) * kSlotBytes; }

    // Set up once. The mutex hands the slots and the hash between the two
    // threads, so each sees whole what the other wrote before.
    char* pool_ = nullptr;
    std::thread hasher_;
    bool is_set_up_ = false;
    bool is_usable_ = false;

    // The copy's own: the slot it fills (not yet handed over) and its bytes.
    int filling_ = 0;
    std::size_t filling_bytes_ = 0;

    std::mutex mutex_;
    std::condition_variable slot_handed_; // to the hasher
    std::condition_variable slot_back_;   // to the copy
    os::Sha256* hash_ = nullptr;
    std::size_t filled_[kSlots] = {};
    int first_busy_ = 0; // the oldest slot handed over
    int busy_ = 0;       // slots handed over and not yet hashed
    bool is_ending_ = false;
};

// The run's one hasher.
HashBeside& hash_beside();

} // namespace transfer
