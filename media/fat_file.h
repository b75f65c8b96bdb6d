// A file of a FAT image read back as a FAT reader finds it: the chain of
// clusters from its entry's first cluster, as many bytes as its entry
// gives, compared with a host file. The program's own reading, so that a
// copy mtools wrote is checked by another reader than the one that wrote it.
#pragma once

#include <cstdint>

#include "media/image_root.h"
#include "os/sha256.h"

namespace media {

// The FAT of the image open at `image_fd`, read for the comparisons that
// follow (the one FAT buffer, until any next read of a FAT): ok, or why not.
ImageStatus read_fat_of(int image_fd);

// The bytes of the file whose entry gives `first_cluster` and `size` in the
// image read last, against those of `host_fd` from its start and to its
// end: ok, differs (also for a chain that is broken, too short or loops),
// or the errno of a read. With `hash` (begun), the image's bytes go
// through it as they are read.
ImageStatus fat_file_equals(int image_fd, std::uint32_t first_cluster, std::uint64_t size, int host_fd,
                            os::Sha256* hash = nullptr);

} // namespace media
