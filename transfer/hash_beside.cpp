/*
 * Hashes a file's bytes in a second thread, using the pool as a ring of slots. The copying thread
 * calls begin, then room and fill for each chunk, and drain at the end; hash_slots takes the slots
 * from first_busy_ on. The mutex guards the ring's counters, while slot contents and the hash are
 * used outside it.
 */
#include "transfer/hash_beside.h"

#include <cstdlib>

#include "os/worker_thread.h"

namespace transfer {

HashBeside::~HashBeside()
{
    if (hasher_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            is_ending_ = true;
        }
        slot_handed_.notify_one();
        hasher_.join();
    }
    std::free(pool_);
}

bool HashBeside::set_up()
{
    // Set even if the setup fails, so a failure is final and not tried again for each file.
    is_set_up_ = true;
    pool_ = static_cast<char*>(std::malloc(kSlots * kSlotBytes));
    if (pool_ == nullptr)
        return false;
    hasher_ = os::start_worker_thread(run, this);
    return hasher_.joinable();
}

bool HashBeside::begin(os::Sha256& hash)
{
    if (!is_set_up_)
        is_usable_ = set_up();
    if (!is_usable_)
        return false;
    drain();
    std::lock_guard<std::mutex> lock(mutex_);
    hash_ = &hash;
    return true;
}

char* HashBeside::room(std::size_t count)
{
    // Chunks are not split: with 300 KiB chunks a slot is handed over at 900 KiB, since a fourth
    // would pass 1024.
    if (filling_bytes_ + count > kSlotBytes) {
        hand_over();
        std::unique_lock<std::mutex> lock(mutex_);
        slot_back_.wait(lock, [this] { return busy_ < kSlots; });
        // With first_busy_ 3 and busy_ 2, slots 3 and 0 are taken and slot 1 is next.
        filling_ = (first_busy_ + busy_) % kSlots;
    }
    return slot(filling_) + filling_bytes_;
}

void HashBeside::fill(std::size_t count) { filling_bytes_ += count; }

void HashBeside::hand_over()
{
    if (filling_bytes_ == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        filled_[filling_] = filling_bytes_;
        ++busy_;
    }
    filling_bytes_ = 0;
    slot_handed_.notify_one();
}

void HashBeside::drain()
{
    hand_over();
    std::unique_lock<std::mutex> lock(mutex_);
    slot_back_.wait(lock, [this] { return busy_ == 0; });
    filling_ = first_busy_;
}

void HashBeside::run(void* self) { static_cast<HashBeside*>(self)->hash_slots(); }

// The slot is hashed outside the lock, while the copy fills the next. A
// failed update sticks in the hash, which tells it at its finish.
void HashBeside::hash_slots()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        slot_handed_.wait(lock, [this] { return busy_ > 0 || is_ending_; });
        // Tests busy_ and not is_ending_, so slots still waiting are hashed before the thread
        // ends.
        if (busy_ == 0)
            return;
        const char* bytes = slot(first_busy_);
        const std::size_t count = filled_[first_busy_];
        os::Sha256* hash = hash_;
        lock.unlock();
        hash->update(bytes, count);
        lock.lock();
        first_busy_ = (first_busy_ + 1) % kSlots;
        --busy_;
        slot_back_.notify_one();
    }
}

HashBeside& hash_beside()
{
    static HashBeside beside;
    return beside;
}

} // namespace transfer
