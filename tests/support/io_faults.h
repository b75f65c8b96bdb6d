// Disarms every call of the file operations' fault seam, after a test
// that armed one.
#pragma once

#include "platform/file_io.h"

namespace testing_support {

inline void disarm_io_faults()
{
    for (auto call : {platform::FaultCall::write, platform::FaultCall::fsync, platform::FaultCall::close,
                      platform::FaultCall::dir_fsync, platform::FaultCall::rename, platform::FaultCall::unlink,
                      platform::FaultCall::copy_range, platform::FaultCall::flush}) {
        platform::set_io_fault(call, 0, 0);
    }
}

} // namespace testing_support
