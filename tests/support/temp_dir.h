// A scratch directory made with mkdtemp and removed with all it holds, and
// small file helpers for the tests that work on real files.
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

namespace testing_support {

namespace fs = std::filesystem;

inline bool write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// As above, and false when the file cannot be opened or read to its end.
inline bool read_file(const std::string& path, std::string* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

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

    // Empty when the directory could not be made.
    const std::string& path() const { return path_; }
    std::string path(const std::string& relative) const { return path_ + "/" + relative; }
    std::string operator/(const std::string& relative) const { return path(relative); }

    // Names are relative to the directory; false on any failure.
    bool write_file(const std::string& name, const std::string& bytes) const
    {
        return testing_support::write_file(path(name), bytes);
    }
    bool write_file(const std::string& name, std::size_t size_bytes) const // filled with 'x'
    {
        return write_file(name, std::string(size_bytes, 'x'));
    }
    bool make_dir(const std::string& name) const
    {
        std::error_code error;
        return fs::create_directory(path(name), error);
    }
    bool exists(const std::string& name) const
    {
        std::error_code error;
        return fs::exists(fs::symlink_status(path(name), error));
    }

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

} // namespace testing_support
