/*
 * Makes a uniquely named directory, fills it on request and deletes the whole tree on destruction;
 * an empty path_ marks a failed creation and skips the deletion.
 */
#include "tests/e2e/temp_dir.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace e2e {
namespace {

int remove_entry(const char* path, const struct stat*, int, FTW*)
{
    std::remove(path);
    // Zero keeps nftw walking, so an entry that cannot be removed does not stop the rest.
    return 0;
}

} // namespace

TempDir::TempDir()
{
    char pattern[] = "/tmp/zeb-e2e-XXXXXX";
    if (mkdtemp(pattern))
        path_ = pattern;
}

TempDir::~TempDir()
{
    // FTW_DEPTH visits a directory after its contents, since remove needs it empty; FTW_PHYS keeps
    // links from being followed.
    if (!path_.empty())
        nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

bool TempDir::write_file(const std::string& name, const std::string& bytes) const
{
    int fd = open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return false;
        }
        // After a short write of 4096 out of 5000 bytes, the loop continues with the remaining
        // 904.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return close(fd) == 0;
}

bool TempDir::write_file(const std::string& name, std::size_t size_bytes) const
{
    return write_file(name, std::string(size_bytes, 'x'));
}

bool TempDir::make_dir(const std::string& name) const { return mkdir(path(name).c_str(), 0755) == 0; }

bool TempDir::exists(const std::string& name) const
{
    struct stat st;
    // With lstat a dangling link still counts as existing.
    return lstat(path(name).c_str(), &st) == 0;
}

} // namespace e2e
