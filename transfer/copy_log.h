// What the copies of this run did: which files this run wrote (so a later
// copy never overwrites one of them), and which members of the proposal the
// last write copied completely (only those are moved and assigned).
#pragma once

#include <cstdint>

namespace transfer {

constexpr int kMaxCopies = 1000;

struct WrittenCopy {
    std::uint64_t dev;
    std::uint64_t ino;
};

struct CopyLog {
    WrittenCopy written[kMaxCopies]; // kept for the whole run
    int written_count;
    // member_copied[k]: member k of the proposal was copied completely by
    // the last bwrite. Set to true for every member before each command.
    bool member_copied[kMaxCopies];
};

} // namespace transfer
