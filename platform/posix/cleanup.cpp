#include "platform/cleanup.h"

#include <csignal>
#include <cstring>

#include <unistd.h>

#include "platform/disk.h"

namespace platform {

namespace {
char temp_path[kPathBytes];
volatile std::sig_atomic_t has_temp = 0;
} // namespace

void register_temp_file(const char* path)
{
    has_temp = 0;
    std::strncpy(temp_path, path, kPathMax);
    temp_path[kPathMax] = '\0';
    has_temp = 1;
}

void forget_temp_file() { has_temp = 0; }

void remove_temp_file()
{
    if (has_temp) {
        has_temp = 0;
        unlink(temp_path);
    }
}

} // namespace platform
