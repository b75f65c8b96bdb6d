// The one-line notice of the copy, the removal and the catalogue about one
// file: on the console, or where an unattended run wants its lines.
#pragma once

namespace terminal {

// "\n   path: reason" on the console, or the sink's line.
void report(const char* path, const char* reason);

// Where report's lines go from now on; null gives them back to the console.
using ReportSink = void (*)(const char* path, const char* reason);
void set_report_sink(ReportSink sink);

} // namespace terminal
