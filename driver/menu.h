// The command menu: lists the proposal, shows the commands and reads keys
// until one of them is pressed.
#pragma once

#include "model/run_state.h"

namespace driver {

// Where the driver goes after a command.
enum class MenuExit { rebuild, accept, end };

MenuExit menu(model::RunState& rs);

} // namespace driver
