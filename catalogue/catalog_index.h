// What a first reading of a catalogue learns of it as a whole, for the
// check and the rebuild: the diskette of each line (a rebuilt line belongs
// to the run that last wrote its diskette number before it), the newest
// line of each copy, the diskette that last used each destination, the
// run that last wrote each diskette number, and which diskette each volume
// serial names. All in one fixed table of hashed keys; a catalogue that
// needs more than kIndexEntries of them is refused, with that said.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/catalog_line.h"
#include "catalogue/catalog_reader.h"

namespace catalogue {

// Copies, destinations, diskette numbers and volume serials together.
constexpr std::size_t kIndexEntries = std::size_t{1} << 19;

// A diskette of a run: runs number the header lines from 1.
struct Disk {
    std::uint32_t run;
    std::uint32_t diskette;
};
inline bool operator==(const Disk& a, const Disk& b) { return a.run == b.run && a.diskette == b.diskette; }
inline bool operator!=(const Disk& a, const Disk& b) { return !(a == b); }

// Forgets every entry: the start of a first reading.
void index_clear();

// Whether libcrypto failed to hash a key since: then no answer below holds.
bool has_index_failed();

// The first reading: learns the line. False with `reason` when the index
// is full or a rebuilt line follows no line of its diskette number.
bool index_learn(const CatalogLine& line, const LinePlace& place, char* reason, std::size_t reason_size);

// In a later reading: the line's diskette, as index_learn found it.
Disk index_follow(const CatalogLine& line, const LinePlace& place);

// Whether no later line speaks of the same copy (diskette and name).
bool is_newest(const Disk& disk, const CatalogLine& line, const LinePlace& place);

// The run that last wrote diskette number `diskette`; 0 for none.
std::uint32_t last_run_of(std::uint32_t diskette);

// The diskette that last used the destination; false when none did.
bool last_use_of(const char* destination, Disk* disk);

// Which diskette the catalogue gives the volume serial.
enum class SerialOwner { none, one, several };
SerialOwner owner_of(std::uint32_t serial, Disk* disk);

} // namespace catalogue
