#include "destination/insdisk.h"

#include <cstring>

#include "platform/console.h"
#include "platform/disk.h"

namespace destination {

namespace {

// The notice of a drive that does not fit, its remedy on a line of its own
// so that neither runs past the 80th column.
void show_unfit(const char* message)
{
    const char* remedy = std::strstr(message, "; ");
    if (remedy == nullptr) {
        platform::cprintf("\n   %s", message);
        return;
    }
    char notice[sizeof platform::DriveSpace::message];
    const std::size_t length = static_cast<std::size_t>(remedy - message);
    std::memcpy(notice, message, length);
    notice[length] = '\0';
    platform::cprintf("\n   %s;\n   %s", notice, remedy + 2);
}

// What the drive's query removed before counting, and what it could not.
void show_stale(const platform::StaleTemps& stale, int drive)
{
    const char letter = platform::drive_letter(drive);
    if (stale.removed > 0) {
        platform::cprintf("\n   Removed %d stale temporary cop%s (%ld bytes) from %c:", stale.removed,
                          stale.removed == 1 ? "y" : "ies", static_cast<long>(stale.bytes), letter);
    }
    if (stale.kept > 0) {
        platform::cprintf("\n   %d stale temporary cop%s on %c: cannot be removed: %s", stale.kept,
                          stale.kept == 1 ? "y" : "ies", letter, std::strerror(stale.error));
    }
}

// Only lower-case a and b choose a drive; every other key is ignored unseen.
int read_drive_key()
{
    for (;;) {
        const int key = platform::getch();
        if (key == 'a' || key == 'b') {
            platform::putch(key);
            return key == 'a' ? 1 : 2;
        }
    }
}

} // namespace

std::int64_t insdisk(model::RunState& rs)
{
    for (;;) {
        platform::cprintf("\nInsert destination diskette #%-d in drive A: or B:", rs.d);
        platform::cprintf("\nand press 'a' or 'b', respectively: ");
        rs.drive = read_drive_key();
        const platform::DriveSpace space = platform::getdfree(rs.drive, rs.d);
        show_stale(space.stale, rs.drive);
        if (space.status == platform::DriveSpace::invalid) {
            platform::error_line("%s", space.message);
            platform::exit_program(1);
        }
        if (space.status == platform::DriveSpace::unfit) {
            show_unfit(space.message);
            continue;
        }
        if (space.free_units == 0) {
            platform::cprintf("\n   No space available on this diskette.");
            continue;
        }
        rs.AU_SIZE = static_cast<std::int64_t>(space.unit_bytes);
        return static_cast<std::int64_t>(space.free_units);
    }
}

} // namespace destination
