// The files of a FAT root as one table, read from its bytes once: each
// one's name as listed and its short name, so that many look-ups of names
// cost one reading of the root. Static storage: one listing at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace media {

// Builds the listing of the `entry_count` entries of `root`.
void build_root_listing(const unsigned char* root, std::size_t entry_count);
// Counts the listings built, so that a holder can tell its own is current.
unsigned root_listing_generation();

// The file FAT takes for `name` in the listing: its long name or its short
// one, letters compared without regard to case; -1 when there is none.
int find_in_listing(const char* name);
// The file listed exactly as `name`, byte for byte; -1 when there is none.
int find_listed_exactly(const char* name);

// The listing's file `k`: its name as listed, its short name, whether it
// is a directory.
const char* listed_name(int k);
const char* listed_short_name(int k);
bool is_listed_directory(int k);
// Where its bytes are: the first cluster of its chain, and its size.
std::uint32_t listed_first_cluster(int k);
std::uint32_t listed_size(int k);

} // namespace media
