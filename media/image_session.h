// Copies into a diskette image's root directory, one image at a time: a
// session works on a temporary copy of the image beside it (locked and
// registered for removal as a file's temporary copy is), puts host files
// into it with mtools, reads each back through its FAT and compares it,
// and at the end either renames the synced copy over the image or drops
// it, so a killed run leaves the image as it was. A diskette in a drive's
// block device has no copy to rename: its session writes the device itself.
#pragma once

#include "media/image_root.h"
#include "os/file_lock.h"
#include "os/limits.h"
#include "os/temp_files.h"

namespace media {

// Starts the session on a temporary copy of the image at `image_path` (a
// regular file of one link, which this user may write), which takes the
// image's owner, group and mode. A session still open is abandoned first.
// Refused (with its words): an image of several hard links, which the
// rename would split; one whose owner and group this user cannot give.
ImageStatus image_begin(const char* image_path);

// The identity of the image file of the session, as it was at its start.
os::FileId image_file_id();

// What puts the writes of a session on a device on its medium, its buffers
// dropped, before anything is read back: 0, or the errno.
struct DeviceWrites {
    int (*settle)(void* context);
    void* context;
};

// Starts a session on the diskette in the block device at `device_path`,
// which the drive holds exclusively: mtools writes it in place. A step
// that cannot be undone there (a copy that read back wrong and cannot be
// removed) is said in that copy's status (`text`) instead of keeping a
// commit from taking place.
ImageStatus device_begin(const char* device_path, const DeviceWrites& writes);

// Whether the session open works on a device.
bool is_device_session();

// Ends a session on a device: what was written settled on the medium.
ImageStatus device_commit();

// The session's writes on the medium before a read: a session on a device
// settles them; an image's copy is read as it is.
ImageStatus image_settle_writes();

// The file the root lists exactly as `stored` read through the FAT (read by
// read_fat_of) of the medium open at `medium_fd`, against the host file at
// `host_fd` and, unless `sha256` is "", the SHA-256 its bytes had as they
// were copied: ok, differs, or why it cannot be compared.
ImageStatus image_compare_back(int medium_fd, const char* stored, int host_fd, const char* sha256);

// A file of a device's root set aside while its successor went in, which
// could not be removed again: its name into `name` (kNameBytes), told once.
bool image_left_aside(char* name);

// Whether the image's root holds a file whose name FAT takes for `name`
// (letters compared without regard to case, its long name or its short
// one); its name as listed into `stored` (kNameBytes).
ImageStatus image_find(const char* name, bool* is_there, char* stored);
// The same with all the root tells of the entry.
ImageStatus image_find_entry(const char* name, RootEntry* entry);


// The path of the session's temporary copy of the image, "" without one:
// the copy that the call's puts change.
const char* image_copy_path();

// A failed step in the copy could not be undone: it is never committed.
void image_mark_broken();

// The copy was changed by a program run on it: its root is listed again.
void image_copy_changed();

// Puts the host file `host_path` into the root under `name`, replacing a
// file of that name only once the new copy reads back equal; on any
// failure the root holds what it held before. Names FAT cannot hold are
// refused before any program runs, and a name that is another file's short
// name is name_taken. The name the root lists it under into `stored`
// (kNameBytes): `name`, or what mtools made of it.
ImageStatus image_put(const char* host_path, const char* name, char* stored, const char* sha256 = "");
ImageStatus image_put(const char* host_path, const char* name);

// Syncs the temporary copy, renames it over the image and syncs the
// directory (no session on a device: no_session); the session ends either way (failed: the image is as it was).
// Refused when the image is no longer as it was at the session's start
// (device, inode, size, modification and change time): another program
// wrote it, and its work stays. `image_lock`, held on the image, passes to
// the new one: the copy is locked before the rename, the old lock let go
// after it. Without it the new image is left unlocked.
ImageStatus image_commit(os::FileLock& image_lock);
ImageStatus image_commit();

// Ends the session and removes the temporary copy; the image is untouched.
void image_abandon();

// The temporary copy that the last session to end could not remove (error
// 0: none); told once.
struct LeftTemp {
    int error;
    char dir[os::kPathBytes];
    char name[os::kTempNameBytes];
};
LeftTemp image_left_temp();

} // namespace media
