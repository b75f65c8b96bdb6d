// What the copies of this run did: which files this run wrote (so a later
// copy never overwrites one of them), and which members of the proposal the
// last write copied completely (only those are moved and assigned).
#pragma once

#include <cstdint>

#include "media/medium.h"
#include "model/limits.h"
#include "os/file_search.h"
#include "os/sha256.h"

namespace model {

// A source as it was read: a Move deletes only a source that is still this.
struct CopiedSource {
    os::FileId id;
    std::uint64_t size;
    std::int64_t mtime_ns;
};

struct CopyLog {
    media::CopyId written[kMaxCopies]; // kept for the whole run
    int written_count;
    // member_copied[k]: member k of the proposal was copied completely by
    // the last bwrite. Set to true for every member before each command.
    bool member_copied[kMaxCopies];

    // Of the last bwrite, per member: its source as it was read, and the
    // index in `written` of the copy that holds it, -1 for none.
    CopiedSource member_source[kMaxCopies];
    int member_copy[kMaxCopies];
    int call_start; // written_count when the last bwrite began
    // Of the last bwrite, per member: the SHA-256 of the bytes copied, in
    // lower-case hex, "" when not hashed; and whether the Move that followed
    // deleted its source.
    char member_digest[kMaxCopies][os::kSha256HexBytes];
    bool member_removed[kMaxCopies];
    // Of the last bwrite, per member copied: the name it has on the medium
    // (the file's own, or a DOS name, or the name the medium stores it as).
    char member_name[kMaxCopies][os::kNameBytes];

    // The identity of every file of the table, by file row (it moves with
    // its row: model::swap_files), as the search found it: a copy never
    // replaces one of them (a selected file standing at another file's
    // destination name).
    os::FileId selected[kMaxFiles];
    int selected_count;
};

} // namespace model
