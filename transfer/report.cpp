/*
 * Prints path and reason on a new console line, left unterminated.
 */
#include "transfer/report.h"

#include "platform/console.h"

namespace transfer {

void report(const char* path, const char* reason) { platform::cprintf("\n   %s: %s", path, reason); }

} // namespace transfer
