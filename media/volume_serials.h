// The volume serials of the diskette images this program makes: random
// (mformat's own comes from the clock and repeats within a second), never
// 0, and none that this run gave already or was told is in use (the serials
// a catalogue records), so that a serial tells one diskette from another.
#pragma once

#include <cstdint>

namespace media {

// Up to kMaxSerialsInUse serials are kept; more are not noted (a random
// serial then meets one of them once in 2^32).
constexpr int kMaxSerialsInUse = 65536;
void note_serial_in_use(std::uint32_t serial);
bool is_serial_in_use(std::uint32_t serial);

// 0 and a serial not in use, now noted; or the errno of getrandom.
int new_volume_serial(std::uint32_t* serial);

// Forgets every serial noted (for the tests).
void forget_serials_in_use();

} // namespace media
