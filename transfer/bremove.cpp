/*
 * Deletes the sources of a finished copy, trusting the copy log in rs.copies over the file list
 * alone. After a confirmed question, or directly for runs without one, it walks the proposal's
 * members again, skips those not copied, and compares each remaining source with the identity
 * logged for it before unlinking. The log must therefore be filled first, and the proposal must
 * stay unchanged in between, since member number k ties the log to the files.
 */
#include "transfer/bremove.h"

#include <cerrno>
#include <cstring>

#include "model/proposal_walk.h"
#include "terminal/console.h"
#include "os/file_io.h"
#include "terminal/report.h"
#include "model/source_path.h"

namespace transfer {

namespace {

constexpr int kEnter = 13;

// A letter, echoed, then Enter, unechoed. Any other pair is erased at the
// place after the prompt and read again.
bool is_confirmed()
{
    terminal::cprintf("   All source files just copied will be deleted. Do you want this? (y/n) ");
    // Noted after the question is printed, so that erasing a wrong answer leaves the question
    // standing.
    const terminal::ScreenSpot prompt_end = terminal::note_cursor();
    for (;;) {
        const int answer = terminal::getche();
        // Read before the letter is judged, so a wrong letter still uses up the key after it and
        // the next round starts with a new pair.
        const int after = terminal::getch();
        if ((answer == 'n' || answer == 'N') && after == kEnter) {
            terminal::putch(kEnter);
            return false;
        }
        if ((answer == 'y' || answer == 'Y') && after == kEnter) {
            return true;
        }
        terminal::erase_at(prompt_end);
    }
}

// Member k's source was dealt with already: the same file under the same
// name is an earlier member (a file selected twice). That member, or -1.
int repeated_member(const model::RunState& rs, const int* files, int k)
{
    const model::CopiedSource& mine = rs.copies.member_source[k];
    for (int j = 0; j < k; ++j) {
        const model::CopiedSource& earlier = rs.copies.member_source[j];
        // The name counts too, because two hard links share an id but are separate directory
        // entries, each needing its own unlink.
        if (rs.copies.member_copied[j] && earlier.id == mine.id &&
            std::strcmp(rs.f_name[files[j]], rs.f_name[files[k]]) == 0) {
            return j;
        }
    }
    return -1;
}

// True when the source is gone.
bool remove_source(const model::RunState& rs, int k, int i)
{
    char path[os::kPathBytes];
    if (!model::source_path(rs, i, path, sizeof path)) {
        terminal::report(rs.f_name[i], std::strerror(ENAMETOOLONG));
        return false;
    }
    const os::PathInfo now = os::stat_path(path);
    if (now.error != 0) {
        terminal::report(path, std::strerror(now.error));
        return false;
    }
    const model::CopiedSource& copied = rs.copies.member_source[k];
    // A different id means another file now has this path; size and modification time catch a file
    // rewritten in place.
    if (now.stamp.id != copied.id || now.stamp.size != copied.size || now.stamp.mtime_ns != copied.mtime_ns) {
        terminal::report(path, "changed since it was copied, not deleted");
        return false;
    }
    const int error = os::unlink_file(path);
    if (error != 0) {
        terminal::report(path, std::strerror(error));
    }
    return error == 0;
}

} // namespace

void bremove(model::RunState& rs)
{
    if (!is_confirmed()) {
        return;
    }
    remove_copied_sources(rs);
    terminal::cprintf("\n");
}

void remove_copied_sources(model::RunState& rs)
{
    int files[model::kMaxCopies];
    // Worked out afresh, so k matches the log only while the proposal is the one that was copied.
    const int found = model::proposal_members(rs, files);
    for (int k = 0; k < found; ++k) {
        if (!rs.copies.member_copied[k]) {
            continue;
        }
        const int earlier = repeated_member(rs, files, k);
        // With files A, B, A, member 2 takes over member 0's result. Trying again would report A
        // as missing after a successful deletion, or repeat the same failure.
        rs.copies.member_removed[k] =
            earlier >= 0 ? rs.copies.member_removed[earlier] : remove_source(rs, k, files[k]);
    }
}

} // namespace transfer
