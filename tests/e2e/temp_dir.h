// A fresh directory under /tmp for one test, removed with all it holds.
#pragma once

#include <cstddef>
#include <string>

namespace e2e {

class TempDir {
public:
    TempDir(); // path() is empty when the directory could not be made
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string path(const std::string& relative) const { return path_ + "/" + relative; }

    // Names are relative to the directory; false on any failure.
    bool write_file(const std::string& name, const std::string& bytes) const;
    bool write_file(const std::string& name, std::size_t size_bytes) const; // filled with 'x'
    bool make_dir(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string path_;
};

} // namespace e2e
