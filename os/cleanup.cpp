#include "os/cleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/syscall.h>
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

struct FolderSlot {
    int parent_fd;
    int folder_fd;
    unsigned order; // of its registration: a folder inside another comes later
    char name[kTempNameBytes];
    volatile std::sig_atomic_t is_used;
};
FolderSlot folders[kMaxTempFolders];
unsigned folder_order = 0;

// One record of getdents64, as the kernel lays it out.
struct DirRecord {
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// Unlinks what the folder holds but folders, reading it with the system
// call itself: the C library's directory streams are not signal-safe.
void empty_folder(int folder_fd)
{
    alignas(8) static char records[8192];
    lseek(folder_fd, 0, SEEK_SET);
    for (;;) {
        const long got = syscall(SYS_getdents64, folder_fd, records, sizeof records);
        if (got <= 0)
            return;
        for (long at = 0; at < got;) {
            const DirRecord* r = reinterpret_cast<const DirRecord*>(records + at);
            const bool is_dot = r->d_name[0] == '.' &&
                (r->d_name[1] == '\0' || (r->d_name[1] == '.' && r->d_name[2] == '\0'));
            if (!is_dot)
                unlinkat(folder_fd, r->d_name, 0); // a folder inside is one of its own
            at += r->d_reclen;
        }
    }
}

// The folder registered last, null when none is.
FolderSlot* last_folder()
{
    FolderSlot* last = nullptr;
    for (FolderSlot& slot : folders) {
        if (slot.is_used && (last == nullptr || slot.order > last->order))
            last = &slot;
    }
    return last;
}

void remove_folders()
{
    while (FolderSlot* found = last_folder()) {
        FolderSlot& slot = *found;
        slot.is_used = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        empty_folder(slot.folder_fd);
        unlinkat(slot.parent_fd, slot.name, AT_REMOVEDIR);
    }
}

} // namespace

bool register_temp_folder(int parent_fd, const char* name, int folder_fd)
{
    const std::size_t len = std::strlen(name);
    if (len >= kTempNameBytes)
        return false;
    for (FolderSlot& slot : folders) {
        if (slot.is_used)
            continue;
        slot.parent_fd = parent_fd;
        slot.folder_fd = folder_fd;
        slot.order = ++folder_order;
        std::memcpy(slot.name, name, len + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slot.is_used = 1;
        return true;
    }
    return false;
}

void forget_temp_folder(int folder_fd)
{
    for (FolderSlot& slot : folders) {
        if (slot.is_used && slot.folder_fd == folder_fd) {
            slot.is_used = 0;
            return;
        }
    }
}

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
    remove_folders();
}

} // namespace os
