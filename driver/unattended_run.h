// The unattended runs of the command line: --write and --move fill a whole
// series of diskettes with the dialogue's own selection, search, copy and
// catalogue; --plan prints that series and touches no drive.
#pragma once

#include "driver/command_line.h"

namespace driver {

// The exit status: 0 every file placed, 3 files left that no diskette
// holds, 1 an error, 2 a usage error.
int run_unattended(const CommandLine& command_line);

} // namespace driver
