#include "platform/cleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
int temp_dir_fd = -1;
char temp_name[kTempNameBytes];
volatile std::sig_atomic_t has_temp = 0;
} // namespace

void register_temp_file(int dir_fd, const char* name)
{
    has_temp = 0;
    const std::size_t len = std::strlen(name);
    if (len >= kTempNameBytes) {
        return; // never a cut name: it could be another file's
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temp_dir_fd = dir_fd;
    std::memcpy(temp_name, name, len + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    has_temp = 1;
}

void forget_temp_file() { has_temp = 0; }

void remove_temp_file()
{
    if (has_temp) {
        has_temp = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        unlinkat(temp_dir_fd, temp_name, 0); // nothing a handler could do with a failure
    }
}

} // namespace platform
