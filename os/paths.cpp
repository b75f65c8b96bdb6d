#include "os/paths.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "os/limits.h"

namespace os {

namespace {

// Kept components are placed from the end of `buf` towards its front, so a
// path is read from its end and a ".." cancels the names to its left before
// they are ever stored: a long name that a later ".." removes costs no room.
struct Reversed {
    char buf[kPathBytes];
    std::size_t start = kPathMax; // the result is buf[start, kPathMax)
    std::size_t limit = 0;        // the most bytes the result may have
    std::size_t skip = 0;         // names still to be cancelled by a ".."

    std::size_t length() const { return kPathMax - start; }

    bool prepend(const char* name, std::size_t name_len)
    {
        if (length() + 1 + name_len > limit)
            return false;
        start -= name_len;
        std::memcpy(buf + start, name, name_len);
        buf[--start] = '/';
        return true;
    }
};

bool is_dot(const char* c, std::size_t n) { return n == 1 && c[0] == '.'; }
bool is_dot_dot(const char* c, std::size_t n) { return n == 2 && c[0] == '.' && c[1] == '.'; }

// Takes the components of `path`, last first. False when the result grows
// past its limit.
bool take_components(Reversed& r, const char* path)
{
    std::size_t end = std::strlen(path);
    for (;;) {
        while (end > 0 && path[end - 1] == '/')
            --end;
        if (end == 0)
            return true;
        std::size_t begin = end;
        while (begin > 0 && path[begin - 1] != '/')
            --begin;
        const char* name = path + begin;
        const std::size_t name_len = end - begin;
        if (is_dot_dot(name, name_len))
            ++r.skip;
        else if (!is_dot(name, name_len) && r.skip > 0)
            --r.skip;
        else if (!is_dot(name, name_len) && !r.prepend(name, name_len))
            return false;
        end = begin;
    }
}

} // namespace

bool normalize_path(char* out, std::size_t out_size, const char* cwd, const char* path)
{
    if (out_size == 0)
        return false;
    Reversed r;
    r.limit = out_size - 1 < kPathMax ? out_size - 1 : kPathMax;
    if (!take_components(r, path))
        return false;
    if (path[0] != '/') {
        if (cwd[0] != '/' || !take_components(r, cwd))
            return false;
    }
    if (r.skip > 0)
        return false;
    if (r.length() == 0) {
        if (r.limit < 1)
            return false;
        r.buf[--r.start] = '/';
    }
    std::memcpy(out, r.buf + r.start, r.length());
    out[r.length()] = '\0';
    return true;
}

bool wildcard_match(const char* pattern, const char* name)
{
    // On a mismatch the latest '*' takes one more byte and the match resumes
    // behind it. Earlier stars never need to grow, which bounds the work by
    // pattern length times name length instead of an exponential backtrack.
    const char* star = nullptr;
    const char* star_name = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            star = ++pattern;
            star_name = name;
        } else if (*pattern != '\0' && (*pattern == '?' || *pattern == *name)) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star;
            name = ++star_name;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

std::size_t dir_length(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
}

void split_path(const char* path, char* dir, char* name)
{
    const std::size_t dir_len = dir_length(path);
    const std::size_t dir_kept = dir_len < kPathMax ? dir_len : kPathMax;
    std::memcpy(dir, path, dir_kept);
    dir[dir_kept] = '\0';
    const char* rest = path + dir_len;
    const std::size_t rest_len = std::strlen(rest);
    const std::size_t name_kept = rest_len < kNameMax ? rest_len : kNameMax;
    std::memcpy(name, rest, name_kept);
    name[name_kept] = '\0';
}

bool merge_path(char* out, std::size_t out_size, const char* dir, const char* name)
{
    const std::size_t dir_len = std::strlen(dir);
    const std::size_t name_len = std::strlen(name);
    const bool add_slash = dir_len > 0 && dir[dir_len - 1] != '/';
    const std::size_t total = dir_len + (add_slash ? 1 : 0) + name_len;
    if (out_size == 0 || total > out_size - 1)
        return false;
    std::memmove(out, dir, dir_len);
    if (add_slash)
        out[dir_len] = '/';
    std::memmove(out + total - name_len, name, name_len);
    out[total] = '\0';
    return true;
}

int current_directory(char* out) { return getcwd(out, kPathBytes) != nullptr ? 0 : errno; }

bool fullpath(char* out, const char* path, std::size_t out_size)
{
    char cwd[kPathBytes];
    if (path[0] != '/' && getcwd(cwd, sizeof cwd) == nullptr)
        return false;
    if (normalize_path(out, out_size, path[0] == '/' ? "/" : cwd, path))
        return true;
    errno = ENAMETOOLONG;
    return false;
}

} // namespace os
