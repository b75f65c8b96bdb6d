// The one-line notice of the copy and the removal about one file.
#pragma once

namespace terminal {

// "\n   path: reason"
void report(const char* path, const char* reason);

} // namespace terminal
