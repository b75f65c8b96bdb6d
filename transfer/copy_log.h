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

struct CopiedSource {
    std::uint64_t dev;
    std::uint64_t ino;
    std::uint64_t size;
    std::int64_t mtime_ns;
};

struct CopyLog {
    WrittenCopy written[kMaxCopies]; // kept for the whole run
    int written_count;
    // member_copied[k]: member k of the proposal was copied completely by
    // the last bwrite. Set to true for every member before each command.
    bool member_copied[kMaxCopies];

    // Of the last bwrite, per member: its source as it was read (so a Move
    // deletes only a source that is still what was copied), and the index in
    // `written` of the copy that holds it, -1 for none.
    CopiedSource member_source[kMaxCopies];
    int member_copy[kMaxCopies];
    int call_start; // written_count when the last bwrite began

    // Every file of the table as it was found: a copy never replaces one of
    // them (a selected file standing at another file's destination name).
    WrittenCopy selected[kMaxCopies];
    int selected_count;
};

} // namespace transfer
