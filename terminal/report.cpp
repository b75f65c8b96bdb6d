/*
 * Hands each notice about a file to the installed sink, or prints it on the console while there is
 * none.
 */
#include "terminal/report.h"

#include "terminal/console.h"

namespace terminal {

namespace {

ReportSink report_sink = nullptr;

} // namespace

void report(const char* path, const char* reason)
{
    if (report_sink != nullptr) {
        report_sink(path, reason);
        return;
    }
    cprintf("\n   %s: %s", path, reason);
}

void set_report_sink(ReportSink sink) { report_sink = sink; }

} // namespace terminal
