// A scratch directory made with mkdtemp and removed with all it holds, and
// small file helpers for the transfer tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_io.h"

namespace transfer_test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir()
    {
        // Short and fixed, so that the paths in the dialogue's lines stay
        // within the console's 80 columns.
        std::string pattern = "/tmp/zt-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path_.empty()) {
            fs::remove_all(path_, ignored);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Bytes that differ from position to position, so that a shifted or
// repeated chunk shows.
inline std::string pattern_bytes(std::size_t size, unsigned seed = 1)
{
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(x >> 16);
    }
    return bytes;
}

inline void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every call the fault seam can fail, to disarm them all after a test.
constexpr platform::FaultCall kFaultCalls[] = {platform::FaultCall::write, platform::FaultCall::fsync,
                                               platform::FaultCall::close, platform::FaultCall::dir_fsync};

// Nested directories under `base` whose full path is `length` bytes long,
// made one level at a time from the working directory, since no single
// call takes a path that long. The working directory is restored; "" when
// something failed.
inline std::string make_deep_directory(const std::string& base, std::size_t length)
{
    std::error_code error;
    const fs::path start = fs::current_path(error);
    if (error || length < base.size() + 2) {
        return "";
    }
    std::string path = base;
    fs::current_path(base, error);
    while (!error && path.size() < length) {
        const std::size_t room = length - path.size() - 1; // after the '/'
        std::size_t part = std::min<std::size_t>(room, 200);
        if (room - part == 1) {
            --part; // never leave room for a '/' alone
        }
        const std::string name(part, 'd');
        fs::create_directory(name, error);
        if (!error) {
            fs::current_path(name, error);
        }
        path += "/" + name;
    }
    std::error_code ignored;
    fs::current_path(start, ignored);
    return error ? "" : path;
}

// Names in dir, sorted, hidden ones included.
inline std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace transfer_test
