// Disk and path services: host paths ('/' separates, names case-sensitive),
// wildcard directory search, textual full paths, and the two destination
// drives A: and B:, each a directory.
#pragma once

#include <cstddef>
#include <cstdint>


namespace platform {

constexpr std::size_t kNameMax = 255;  // bytes of a file name, NUL not counted
constexpr std::size_t kPathMax = 4095; // bytes of a path, NUL not counted
constexpr std::size_t kNameBytes = kNameMax + 1;
constexpr std::size_t kPathBytes = kPathMax + 1;

// The letter of drive 1 (A:) or 2 (B:).
char drive_letter(int drive);

// Matches one search can deliver; the file table holds 1000, so one more
// tells the caller that a specification would overflow it.
constexpr int kMaxMatches = 1001;

// A file's identity: its device and inode.
struct FileId {
    std::uint64_t dev;
    std::uint64_t ino;
};
inline bool operator==(const FileId& a, const FileId& b) { return a.dev == b.dev && a.ino == b.ino; }
inline bool operator!=(const FileId& a, const FileId& b) { return !(a == b); }

struct ffblk {
    char ff_name[kNameBytes];
    std::uint64_t ff_fsize;
    FileId ff_id;   // of the file found, so a copy can tell a selected file where it stands
    int next_match; // the search's own cursor
};

// Ordinary files (a link counting as its target; no directories, devices,
// broken links or names beginning with '.') matching `spec`: the directory
// part up to the last '/' literal, '*' and '?' the only wildcards in the
// name. Matches come in byte order of their names. 0 while a file is found.
// One search at a time: a findfirst ends the search before it.
int findfirst(const char* spec, ffblk* rec);
int findnext(ffblk* rec);

// The search never finds this file (the run's own catalogue), under any
// name or link. A later call replaces the file hidden.
void hide_from_search(const FileId& id);

// Textual full path: a relative path is put behind the current directory,
// "." and ".." resolved lexically, no trailing '/' but at the root. False,
// `out` untouched, when the current directory cannot be read (errno then
// getcwd's), a ".." climbs above the root, or the result is longer than
// out_size - 1 (errno ENAMETOOLONG for both).
bool fullpath(char* out, const char* path, std::size_t out_size);

// Reads ZEB_DRIVE_A, ZEB_DRIVE_B, ZEB_FORMAT_A, ZEB_FORMAT_B and
// ZEB_FIRST_NUMBER once, at start-up.
// A later call reads them afresh, against the current directory of then (the
// tests do so); getdfree and getdcwd call it first if nobody has.
void drives_init();

// The temporary copies that runs killed in the middle of a copy left in a
// directory (their writer gone, whatever its process id, namespace or host).
struct StaleTemps {
    int removed;         // files removed
    std::uint64_t bytes; // their bytes
    int kept;            // stale files that could not be removed
    int error;           // why: the errno of the first of them, or of the directory's reading
};

struct DriveSpace {
    enum Status { ok, invalid, unfit } status;
    std::uint64_t free_units;
    std::uint64_t unit_bytes;
    // invalid: the standard-error line naming the setting to mend;
    // unfit: the notice naming the setting that makes the drive usable.
    // Neither has a leading line break.
    char message[512];
    StaleTemps stale; // removed before the units were counted
};

// Free space of drive 1 (A:) or 2 (B:) holding diskette #`diskette` (from
// 1), whose number a numbered drive's name takes. A default or numbered
// drive's directory is created here, when the drive is chosen (a numbered
// one's parent must exist), and the stale temporary copies in the directory
// are removed first (remove_stale_temps). A diskette image (is_image_drive)
// gives its free clusters and cluster size; a missing one is made, formatted
// in the drive's format, the stale copies beside it removed first.
DriveSpace getdfree(int drive, int diskette);

// Full path of the drive's directory for diskette #`diskette` (made as
// fullpath does). False, `out` untouched, when it cannot be formed within
// out_size - 1 bytes.
bool getdcwd(int drive, int diskette, char* out, std::size_t out_size);

// Whether the drive's name for diskette #`diskette` is a diskette image (it
// ends in .img or .ima, or names an existing regular file): getdcwd then
// gives the image's path, and copies go into its root directory.
bool is_image_drive(int drive, int diskette);

} // namespace platform
