/*
 * Keeps one counter per FaultCall, armed by set_io_fault and advanced by is_faulted.
 */
#include "os/io_faults.h"

namespace os {

namespace {

struct Fault {
    int nth;
    int calls;
    int error;
};
// Relies on hash being the last enumerator; one added behind it would index past the array.
constexpr int kFaultCalls = static_cast<int>(FaultCall::hash) + 1;
Fault faults[kFaultCalls];

} // namespace

void set_io_fault(FaultCall call, int nth, int error) { faults[static_cast<int>(call)] = {nth, 0, error}; }

void disarm_io_faults()
{
    for (Fault& f : faults)
        f = Fault{0, 0, 0};
}

bool is_faulted(FaultCall call, int* error)
{
    Fault& f = faults[static_cast<int>(call)];
    if (f.nth == 0)
        return false;
    // With nth 3, two calls pass and the third fails.
    if (++f.calls != f.nth)
        return false;
    f.nth = 0;
    *error = f.error;
    return true;
}

} // namespace os
