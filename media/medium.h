// One interface for every kind of diskette: a directory, a FAT image, a
// drive's block device. A drive's medium is chosen once, when the drive
// is chosen for a diskette; the copy then works through this interface and
// never asks which kind it writes to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/disk_format.h"
#include "media/volume_name.h"
#include "os/limits.h"
#include "os/unique_fd.h"

namespace media {

// What a copy on a medium is, so that the run can tell its own copies where
// they stand: a host file by its device and inode; an entry of an image by
// the image (its directory, its name there and its volume serial, kept in
// the run's table of images) and the entry's name in that image's root.
struct CopyId {
    enum class Kind : unsigned char { none, file, entry } kind;
    os::FileId file; // Kind::file
    int image;       // Kind::entry: the image's row in the run's table
    int entry;       // Kind::entry: the name's row in the run's table
};
bool operator==(const CopyId& a, const CopyId& b);

// Why a step on a medium failed: an errno, or the medium's own words.
struct Failure {
    int error;      // the errno; 0 when `text` says why, or when nothing failed
    char text[192]; // the medium's own words ("no space left in the image"), else ""
};
Failure no_failure();
Failure failure_of(int error);
Failure failure_saying(const char* text);
inline bool is_failure(const Failure& f) { return f.error != 0 || f.text[0] != '\0'; }
// The words of a failure in the copy's message: strerror, or the text.
const char* failure_text(const Failure& f);

// What stands at a name on the medium, by the medium's own name rules
// (exact for a directory, FAT's case-insensitive ones for an image).
struct NameAt {
    enum class Kind {
        free,      // nothing, or what the copy may replace without a look (a link)
        file,      // a file: `id` says which
        refused,   // the copy must not go there: `why`
    } kind;
    CopyId id;
    Failure why;
};

// The name a copy of a file takes on the medium in a call, and what the
// dialogue is to say of it.
struct StoredName {
    enum class Kind {
        as_named,   // the file's own name
        told,       // another, as the medium keeps such a name: one line says so
        shown,      // another, a DOS name: the Copying line shows it
        unforeseen, // the file's own, which the medium may change: it tells the name when it keeps the copy
        refused,    // none: `why`
    } kind;
    char name[os::kNameBytes];
    Failure why;
};

// The file a copy's bytes go into, handed out by open_copy and taken back
// by put or drop: a temporary file, locked and registered for removal.
struct CopyFile {
    int error;                        // 0 when `fd` is open for writing
    os::UniqueFd fd;
    char temp_name[os::kNameBytes]; // its name in the directory the medium stages it in
    // The medium reads the file back into itself and removes it: its bytes
    // never need to reach a disk.
    bool is_scratch = false;
};

// What a medium tells the copy about the copies it holds for a call.
class CallListener {
public:
    virtual ~CallListener() = default;
    // Member `member`'s copy is under its name on the medium.
    virtual void kept(int member, const CopyId& id) = 0;
    // Member `member`'s copy, put under a name the medium could not foresee
    // it keeping, is stored as `stored`; kept follows.
    virtual void named(int member, const char* stored) = 0;
    // A copy that put() accepted failed when the medium settled it: the
    // name holds what it held before.
    virtual void lost(int member, const Failure& why) = 0;
    // A temporary file could not be removed (`error`): it stays at dir/name.
    virtual void temp_left(const char* dir, const char* name, int error) = 0;
    // Someone watches a slow copy: a slow medium then settles each copy at once.
    virtual bool is_watched() = 0;
    // A slow medium settling the copies put: `on_medium` of the `size` bytes
    // of member `member`'s copy are on it.
    virtual void progress(int /*member*/, std::uint64_t /*on_medium*/, std::uint64_t /*size*/) {}
    // The SHA-256 (lower-case hex) of member `member`'s bytes as they were
    // copied, "" when they were not hashed: a medium that reads its copies
    // back compares that too.
    virtual const char* digest(int /*member*/) { return ""; }
};

// Where a call ended badly: the failure, and the path it concerns.
struct CallEnd {
    Failure why;
    char where[os::kPathBytes];
};

class Medium {
public:
    virtual ~Medium() = default;

    // The diskette is in: what killed runs left is swept away, a missing
    // medium is made where the drive's settings say so (a numbered one only
    // once a call keeps a copy in it), and its free room is read.
    virtual DriveSpace insert() = 0;
    // What insert would find wrong with the drive's settings, found without
    // changing anything: a folder that is missing, an image that is none.
    virtual DriveSpace check_setting() = 0;

    // The destination as messages and the catalogue name it: the directory
    // or the image, a full path.
    virtual const char* path() const = 0;
    // How the Copying line names `name` on this medium: DIR/NAME, or
    // IMAGE::NAME. False when that does not fit `out_size`.
    virtual bool shown_name(const char* name, char* out, std::size_t out_size) const = 0;
    // The diskette's serial and label, as insert() found them or the last
    // call wrote them.
    virtual VolumeName volume() const = 0;

    // A call: the copies of one Write, or the copy step of a Move. Failed,
    // nothing can be copied in it (the medium is as it was).
    virtual Failure begin_call(CallListener& listener) = 0;
    // Whether `file` is the file that holds the medium (an image's own file):
    // a copy of it into itself.
    virtual bool is_backing_file(const os::FileId& file) const = 0;
    // The name a copy of the file `name` takes on the medium in this call:
    // the file's own, or what the medium's naming makes of it (a DOS name
    // unique on the diskette and in the call). Asked once per copy, in order.
    virtual StoredName name_for(const char* name) = 0;
    // A copy to `name` comes next: what the call still holds for that name
    // is settled first, so that what stands there can be looked at.
    virtual void settle_name(const char* name) = 0;
    // What stands at `name` now.
    virtual NameAt look_up(const char* name) = 0;
    // A new file for the bytes of a copy to `name`, with no more permissions
    // for group and others than `source_permissions`.
    virtual CopyFile open_copy(const char* name, unsigned source_permissions) = 0;
    // The bytes of member `member`'s copy are complete in `file`: the medium
    // takes it over and puts it under `name`, with the modification time
    // `mtime_ns` (as close as the medium keeps times), now or when it
    // settles the call's copies (kept or lost tell the listener). A failure
    // returned now means nothing changed at the name.
    virtual Failure put(int member, CopyFile& file, const char* name, std::int64_t mtime_ns) = 0;
    // The copy failed: its file removed (or told to the listener).
    virtual void drop(CopyFile& file) = 0;
    // The end of the call: every copy settled, the medium made durable. A
    // failure means that none of the call's copies counts as made; the
    // medium keeps what it can of its state before the call.
    virtual bool end_call(CallEnd& end) = 0;

    // The diskette is done with (accepted, or another drive chosen): what
    // the medium held for it since insert() (an image's lock) is let go.
    virtual void release() = 0;
};

} // namespace media
