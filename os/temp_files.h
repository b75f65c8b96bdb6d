// The temporary copies: a new hidden file in a destination directory,
// locked and registered for removal from its creation until it takes its
// name or is removed; and the sweep of the copies that killed runs left.
#pragma once

#include <cstdint>

#include "os/cleanup.h"
#include "os/unique_fd.h"

namespace os {

// A new, unique, hidden file in the directory `dir_fd` (O_CREAT|O_EXCL,
// mode 0666 before the umask, less the group and other permissions that
// `source_permissions` lacks, so a private file stays private), registered
// with register_temp_file, so that a signal removes it (EMFILE when
// kMaxTempFiles are registered already). It is locked with
// lock_temp_file from before its first byte until it is renamed or removed,
// through a descriptor of its own, so closing `fd` keeps the lock; a file
// system without locks leaves it unlocked, and then no run can remove it as
// stale either.
struct TempFile {
    int error;
    UniqueFd fd;               // open unless error is set
    char name[kTempNameBytes]; // in dir_fd, no '/'
};
TempFile create_temp_file(int dir_fd, unsigned source_permissions);

// The mode a copy of a source with `source_permissions` is made with: read
// and write for its owner, and for group and others only what the source
// gives them (before the umask).
constexpr unsigned copy_file_mode(unsigned source_permissions) { return 0666 & ~(~source_permissions & 0066); }

// Unlinks the temporary file (its descriptor closed or dropped by the
// caller first), forgets its registration and drops its lock. An error
// (other than ENOENT) means the file is still there.
int discard_temp_file(int dir_fd, const char* temp_name);

// Renames the (closed) temporary file over `dest_name` in the same
// directory, replacing a file or a symbolic link of that name (a link's
// target is never written), and forgets its registration and its lock.
// Failed, the file keeps both, for discard_temp_file.
int commit_temp_file(int dir_fd, const char* temp_name, const char* dest_name);

// Whether `name` is one that create_temp_file makes: ".zeb-PID-N.tmp", PID
// and N in decimal as printed (no sign, no leading zero, PID not 0, N
// within 32 bits). Names of other programs and the user's own never match.
bool is_temp_name(const char* name);

// The exclusive lock that tells a temporary file in use from one whose
// writer is gone (an open file description lock on the whole file, so it
// holds across processes, namespaces and, on network file systems, hosts,
// and closing another descriptor of the file never drops it). Never waits:
// 0, EAGAIN when another description holds it, or the errno (ENOLCK,
// EINVAL, EOPNOTSUPP: no locks here). `fd` must be open for writing.
int lock_temp_file(int fd);

// The temporary copies that runs killed in the middle of a copy left in a
// directory (their writer gone, whatever its process id, namespace or host).
struct StaleTemps {
    int removed;         // files removed
    std::uint64_t bytes; // their bytes
    int kept;            // stale files that could not be removed
    int error;           // why: the errno of the first of them, or of the directory's reading
};

// Removes from `dir` itself (not below it) each regular file of a name that
// is_temp_name accepts, with one link, that lock_temp_file locks at once,
// empty ones included (a copy between its creation and its lock is one:
// create_temp_file then takes another name). Never follows a link, and
// opens only what was a regular file when looked at.
StaleTemps remove_stale_temps(const char* dir);

} // namespace os
