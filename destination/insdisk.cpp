#include "destination/insdisk.h"

#include <cstring>

#include "media/drives.h"
#include "model/allocation.h"
#include "os/file_search.h"
#include "terminal/console.h"

namespace destination {

namespace {

// The notice of a drive that does not fit, its remedy on a line of its own
// so that neither runs past the 80th column.
void show_unfit(const media::DriveSpace& space)
{
    if (space.remedy[0] == '\0') {
        terminal::cprintf("\n   %s", space.message);
        return;
    }
    terminal::cprintf("\n   %s;\n   %s", space.message, space.remedy);
}

// What the drive's query removed before counting, and what it could not.
void show_stale(const os::StaleTemps& stale, int drive)
{
    const char letter = media::drive_letter(drive);
    if (stale.removed > 0) {
        terminal::cprintf("\n   Removed %d stale temporary cop%s (%ld bytes) from %c:", stale.removed,
                          stale.removed == 1 ? "y" : "ies", static_cast<long>(stale.bytes), letter);
    }
    if (stale.kept > 0) {
        terminal::cprintf("\n   %d stale temporary cop%s on %c: cannot be removed: %s", stale.kept,
                          stale.kept == 1 ? "y" : "ies", letter, std::strerror(stale.error));
    }
}

// Only lower-case a and b choose a drive; every other key is ignored unseen.
int read_drive_key()
{
    for (;;) {
        const int key = terminal::getch();
        if (key == 'a' || key == 'b') {
            terminal::putch(key);
            return key == 'a' ? 1 : 2;
        }
    }
}

// The drive's medium for the diskette; a numbered one with no room is
// named and passed over for the next number.
media::DriveSpace take_medium(int drive, int diskette)
{
    for (;;) {
        const media::DriveSpace space = media::getdfree(drive, diskette);
        show_stale(space.stale, drive);
        if (space.status != media::DriveSpace::no_room)
            return space;
        terminal::cprintf("\n   No space available on %s: passed over.", space.message);
        media::pass_over(drive);
    }
}

} // namespace

void report_unusable_drives()
{
    for (int drive = 1; drive <= media::kDrives; ++drive) {
        const media::DriveSpace space = media::check_drive(drive);
        if (space.status == media::DriveSpace::invalid)
            terminal::error_line("%s", space.message);
    }
}

std::int64_t insdisk(model::RunState& rs)
{
    for (;;) {
        terminal::cprintf("\nInsert destination diskette #%-d in drive A: or B:", rs.d);
        terminal::cprintf("\nand press 'a' or 'b', respectively: ");
        rs.drive = read_drive_key();
        const media::DriveSpace space = take_medium(rs.drive, rs.d);
        if (space.status == media::DriveSpace::invalid) {
            terminal::error_line("%s", space.message);
            terminal::exit_program(1);
        }
        if (space.status == media::DriveSpace::unfit) {
            show_unfit(space);
            continue;
        }
        if (space.free_units == 0) {
            terminal::cprintf("\n   No space available on this diskette.");
            continue;
        }
        if (space.notice[0] != '\0')
            terminal::cprintf("\n   %s", space.notice);
        model::set_room(rs, space);
        return static_cast<std::int64_t>(space.free_units);
    }
}

} // namespace destination
