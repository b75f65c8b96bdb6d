#include "os/cleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace os {

namespace {

// A slot is filled while is_used is 0 and published by setting it last, so
// a handler never reads half a name.
struct TempSlot {
    int dir_fd;
    char name[kTempNameBytes];
    volatile std::sig_atomic_t is_used;
};
TempSlot slots[kMaxTempFiles];

} // namespace

bool register_temp_file(int dir_fd, const char* name)
{
    const std::size_t len = std::strlen(name);
    if (len >= kTempNameBytes) {
        return false; // never a cut name: it could be another file's
    }
    for (TempSlot& slot : slots) {
        if (slot.is_used) {
            continue;
        }
        slot.dir_fd = dir_fd;
        std::memcpy(slot.name, name, len + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slot.is_used = 1;
        return true;
    }
    return false;
}

void forget_temp_file(int dir_fd, const char* name)
{
    for (TempSlot& slot : slots) {
        if (slot.is_used && slot.dir_fd == dir_fd && std::strcmp(slot.name, name) == 0) {
            slot.is_used = 0;
            return;
        }
    }
}

void remove_temp_file()
{
    for (TempSlot& slot : slots) {
        if (slot.is_used) {
            slot.is_used = 0;
            std::atomic_signal_fence(std::memory_order_seq_cst);
            unlinkat(slot.dir_fd, slot.name, 0); // nothing a handler could do with a failure
        }
    }
}

} // namespace os
