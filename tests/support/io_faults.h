// Disarms every call of the file operations' fault seam, after a test
// that armed one.
#pragma once

#include "os/file_io.h"

namespace testing_support {

inline void disarm_io_faults()
{
    for (auto call : {os::FaultCall::write, os::FaultCall::fsync, os::FaultCall::close,
                      os::FaultCall::dir_fsync, os::FaultCall::rename, os::FaultCall::unlink,
                      os::FaultCall::copy_range, os::FaultCall::flush, os::FaultCall::hash}) {
        os::set_io_fault(call, 0, 0);
    }
}

} // namespace testing_support
