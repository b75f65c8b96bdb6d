/*
 * Moves a descriptor between owners or closes it, with a negative fd_ meaning there is nothing to
 * close.
 */
#include "os/unique_fd.h"

#include <unistd.h>

#include "os/file_io.h"

namespace os {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int UniqueFd::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset(int fd)
{
    if (fd_ >= 0)
        static_cast<void>(::close(fd_)); // see the header: nothing to lose here
    fd_ = fd;
}

int UniqueFd::close()
{
    if (fd_ < 0)
        return 0;
    // Released first, so the destructor finds -1 and does not close the number again, even after
    // an error.
    return close_file(release());
}

} // namespace os
