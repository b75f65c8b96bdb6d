/*
 * Builds the run's data on the first call and returns that same object ever after.
 */
#include "model/run_state.h"

namespace model {

RunState& run_state()
{
    static RunState state;
    return state;
}

} // namespace model
