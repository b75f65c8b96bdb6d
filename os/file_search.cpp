// The directory search of the source selection on POSIX: opendir/readdir,
// matches kept in byte order of their names.
#include "os/file_search.h"

#include <cstring>

#include <sys/stat.h>

#include "os/directories.h"
#include "os/paths.h"
#include "os/retrying.h"

namespace os {

namespace {

// ---- directory search ----

struct Match {
    char name[kNameBytes];
    std::uint64_t size;
    std::uint64_t dev;
    std::uint64_t ino;
};

// One search at a time: the matches of the latest findfirst, and their
// order by name. Kept sorted while collecting, so a directory larger than
// the table keeps its first kMaxMatches names in byte order.
Match matches[kMaxMatches];
int order[kMaxMatches];
FileId hidden{};
bool is_hiding = false;
int match_count = 0;
char search_dir[kPathBytes];

bool name_before(const char* a, int slot) { return std::strcmp(a, matches[slot].name) < 0; }

// Position in `order` at which `name` belongs.
int order_position(const char* name)
{
    int low = 0;
    int high = match_count;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (name_before(name, order[mid]))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

// Whether `name` would be kept: always while the table has room, else only
// when it comes before the last name kept.
bool has_room_for(const char* name)
{
    return match_count < kMaxMatches || name_before(name, order[match_count - 1]);
}

void keep_match(const char* name, const struct stat& st)
{
    int slot = match_count;
    if (match_count == kMaxMatches)
        slot = order[--match_count]; // the last name gives way
    const int at = order_position(name);
    std::memmove(order + at + 1, order + at, sizeof order[0] * static_cast<std::size_t>(match_count - at));
    order[at] = slot;
    ++match_count;
    std::memcpy(matches[slot].name, name, std::strlen(name) + 1);
    matches[slot].size = static_cast<std::uint64_t>(st.st_size);
    matches[slot].dev = static_cast<std::uint64_t>(st.st_dev);
    matches[slot].ino = static_cast<std::uint64_t>(st.st_ino);
}

void consider_entry(int dir_fd, const char* name, const char* pattern)
{
    if (name[0] == '.' || std::strlen(name) > kNameMax || !wildcard_match(pattern, name)
        || !has_room_for(name))
        return;
    struct stat st;
    // Following links: a link counts as its target, a broken one fails here.
    if (os::fstatat_retrying(dir_fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
        return;
    const FileId id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    if (!is_hiding || id != hidden)
        keep_match(name, st);
}

// Fills the match table from `dir_path`; an unreadable directory, or one
// whose reading fails midway, has no matches.
void collect_matches(const char* dir_path, const char* pattern)
{
    match_count = 0;
    DirectoryListing listing(dir_path);
    while (const char* name = listing.next())
        consider_entry(listing.fd(), name, pattern);
    if (listing.error() != 0)
        match_count = 0;
}

} // namespace

void hide_from_search(const FileId& id)
{
    hidden = id;
    is_hiding = true;
}

int findfirst(const char* spec, ffblk* rec)
{
    match_count = 0;
    // Not split_path: the pattern is matched whole, however long.
    const std::size_t dir_len = dir_length(spec);
    const char* pattern = spec + dir_len;
    if (dir_len > kPathMax)
        return -1;
    if (dir_len == 0) {
        std::memcpy(search_dir, ".", 2);
    } else {
        std::memcpy(search_dir, spec, dir_len);
        search_dir[dir_len] = '\0';
    }
    collect_matches(search_dir, pattern);
    rec->next_match = 0;
    return findnext(rec);
}

int findnext(ffblk* rec)
{
    if (rec->next_match < 0 || rec->next_match >= match_count)
        return -1;
    const Match& m = matches[order[rec->next_match++]];
    std::memcpy(rec->ff_name, m.name, std::strlen(m.name) + 1);
    rec->ff_fsize = m.size;
    rec->ff_id = {m.dev, m.ino};
    return 0;
}


} // namespace os
