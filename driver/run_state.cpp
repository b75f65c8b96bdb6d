/*
 * Hands out one function-local static, built on the first call.
 */
#include "driver/run_state.h"

namespace driver {

RunState& run_state()
{
    static RunState state;
    return state;
}

} // namespace driver
