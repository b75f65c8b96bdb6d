#include "media/root_listing.h"

#include <cstdint>
#include <cstring>

#include "media/fat_name.h"
#include "media/fat_root.h"

namespace media {

namespace {

// A root holds at most 65535 entries; a name in UTF-8 takes at most 39
// bytes for each 32-byte entry it takes, a short one 13 with its NUL.
constexpr std::size_t kMaxFiles = 65535;
constexpr std::size_t kArenaBytes = kMaxFiles * (40 + kShortNameBytes);

struct ListedFile {
    std::uint32_t listed_at;
    std::uint32_t short_at;
    bool is_directory;
    std::uint32_t first_cluster;
    std::uint32_t size;
};
ListedFile files[kMaxFiles];
char arena[kArenaBytes];
int file_count = 0;
unsigned generation = 0;

// Every file by the hash of each of its two names as FAT folds them, in
// open addressing: a slot holds 1 + the file's index, 0 when free. Twice
// the slots of the names; those taken are noted, to be freed for the next
// listing.
constexpr std::size_t kSlots = 4 * kMaxFiles;
int slots[kSlots];
std::uint32_t taken[2 * kMaxFiles];
int taken_count = 0;

std::size_t slot_of(const char* name) { return fat_name_hash(name) % kSlots; }

void index_name(const char* name, int k)
{
    std::size_t at = slot_of(name);
    while (slots[at] != 0)
        at = (at + 1) % kSlots;
    slots[at] = k + 1;
    taken[taken_count++] = static_cast<std::uint32_t>(at);
}

void free_slots()
{
    for (int t = 0; t < taken_count; ++t)
        slots[taken[t]] = 0;
    taken_count = 0;
}

// The first file from the name's home slot on that `is_it` takes, -1 for none.
template <typename IsIt>
int probe(const char* name, IsIt is_it)
{
    for (std::size_t at = slot_of(name); slots[at] != 0; at = (at + 1) % kSlots) {
        if (is_it(slots[at] - 1))
            return slots[at] - 1;
    }
    return -1;
}

// Copies `text` into the arena: where it starts there.
std::uint32_t keep(const char* text, std::size_t* used)
{
    const std::size_t length = std::strlen(text) + 1;
    const std::uint32_t at = static_cast<std::uint32_t>(*used);
    if (*used + length > kArenaBytes)
        return 0; // the arena's first byte, a name already kept: cannot happen within a root's entries
    std::memcpy(arena + *used, text, length);
    *used += length;
    return at;
}

} // namespace

void build_root_listing(const unsigned char* root, std::size_t entry_count)
{
    ++generation;
    free_slots();
    file_count = 0;
    std::size_t used = 0;
    RootCursor cursor{root, entry_count, 0};
    static RootName entry;
    while (static_cast<std::size_t>(file_count) < kMaxFiles && next_root_name(cursor, &entry)) {
        const int k = file_count++;
        ListedFile& f = files[k];
        f.listed_at = keep(entry.listed, &used);
        f.short_at = keep(entry.short_name, &used);
        f.is_directory = entry.is_directory;
        f.first_cluster = entry.first_cluster;
        f.size = entry.size;
        index_name(listed_name(k), k);
        index_name(listed_short_name(k), k);
    }
}

unsigned root_listing_generation() { return generation; }

// The listed name first: a name that is one file's long name and another's
// short one is the first's.
int find_in_listing(const char* name)
{
    const int listed = probe(name, [name](int k) { return fat_names_equal(listed_name(k), name); });
    return listed >= 0 ? listed : probe(name, [name](int k) { return fat_names_equal(listed_short_name(k), name); });
}

int find_listed_exactly(const char* name)
{
    return probe(name, [name](int k) { return std::strcmp(listed_name(k), name) == 0; });
}

const char* listed_name(int k) { return arena + files[k].listed_at; }

const char* listed_short_name(int k) { return arena + files[k].short_at; }

bool is_listed_directory(int k) { return files[k].is_directory; }

std::uint32_t listed_first_cluster(int k) { return files[k].first_cluster; }

std::uint32_t listed_size(int k) { return files[k].size; }

} // namespace media
