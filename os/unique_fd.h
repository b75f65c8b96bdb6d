// A descriptor the program opened, closed exactly once: by close(), which
// tells how the close went, or else when it goes out of scope (a file only
// read, or one whose copy failed already, has nothing to lose there).
#pragma once

namespace os {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release();
    // Closes the descriptor held, its result dropped, and holds `fd`.
    void reset(int fd = -1);
    // Closes now: 0, or the errno (close_file's, fault seam included). The
    // descriptor is gone either way.
    int close();

private:
    int fd_ = -1;
};

} // namespace os
