#include "terminal/report.h"

#include "terminal/console.h"

namespace terminal {

void report(const char* path, const char* reason) { cprintf("\n   %s: %s", path, reason); }

} // namespace terminal
