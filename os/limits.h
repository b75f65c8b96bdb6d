// What the host allows of names and paths, and what identifies a file on
// it: its device and inode.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

constexpr std::size_t kNameMax = 255;  // bytes of a file name, NUL not counted
constexpr std::size_t kPathMax = 4095; // bytes of a path, NUL not counted
constexpr std::size_t kNameBytes = kNameMax + 1;
constexpr std::size_t kPathBytes = kPathMax + 1;

struct FileId {
    std::uint64_t dev;
    std::uint64_t ino;
};
inline bool operator==(const FileId& a, const FileId& b) { return a.dev == b.dev && a.ino == b.ino; }
inline bool operator!=(const FileId& a, const FileId& b) { return !(a == b); }

} // namespace os
