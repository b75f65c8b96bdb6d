/*
 * Draws random volume serials and keeps those noted in a fixed hash table. slot_of serves look-up
 * and insertion alike: it returns the slot holding the serial or the free one where it belongs.
 */
#include "media/volume_serials.h"

#include <cstddef>
#include <cstring>

#include "os/random.h"

namespace media {

namespace {

// Open addressing, twice as many slots as serials, 0 marking a free slot
// (0 is never a serial of ours).
constexpr std::size_t kSlots = 2 * kMaxSerialsInUse;
std::uint32_t slots[kSlots];
int serial_count = 0;

std::size_t slot_of(std::uint32_t serial)
{
    std::size_t at = (serial * 2654435761u) % kSlots;
    // Ends because note_serial_in_use stops at kMaxSerialsInUse, which leaves at least half the
    // slots free.
    while (slots[at] != 0 && slots[at] != serial)
        at = (at + 1) % kSlots;
    return at;
}

} // namespace

// Zero is tested first, since slot_of(0) stops at a free slot, whose 0 would pass for a match.
bool is_serial_in_use(std::uint32_t serial) { return serial != 0 && slots[slot_of(serial)] == serial; }

void note_serial_in_use(std::uint32_t serial)
{
    if (serial == 0 || serial_count == kMaxSerialsInUse)
        return;
    const std::size_t at = slot_of(serial);
    if (slots[at] == 0) {
        slots[at] = serial;
        ++serial_count;
    }
}

int new_volume_serial(std::uint32_t* serial)
{
    for (;;) {
        std::uint32_t drawn = 0;
        if (const int error = os::random_u32(&drawn); error != 0)
            return error;
        if (drawn != 0 && !is_serial_in_use(drawn)) {
            note_serial_in_use(drawn);
            *serial = drawn;
            return 0;
        }
    }
}

void forget_serials_in_use()
{
    std::memset(slots, 0, sizeof slots);
    serial_count = 0;
}

} // namespace media
