#include "media/mtools.h"

#include <cstdio>
#include <cstring>

#include "os/child_process.h"

namespace media {

namespace {

// Seconds are plenty for a diskette; a hung child must not hang the run.
constexpr int kTimeoutMs = 60000;
// A real drive in place writes at least this many bytes a millisecond.
constexpr std::uint64_t kInPlaceBytesPerMs = 8;

InPlaceWrite in_place{0, nullptr, nullptr};
bool is_in_place = false;

// What a run may take, and how it is cared for.
int time_limit_ms()
{
    if (!is_in_place)
        return kTimeoutMs;
    const std::uint64_t limit = kTimeoutMs + in_place.bytes / kInPlaceBytesPerMs;
    return limit > 3600000 ? 3600000 : static_cast<int>(limit);
}

os::ChildCare care()
{
    if (!is_in_place)
        return os::ChildCare{0, nullptr, nullptr};
    return os::ChildCare{time_limit_ms(), in_place.watch, in_place.context};
}

// mtools prints this, with no line break, of a block device that tells no
// geometry, then goes on with the boot sector's.
constexpr char kGeometryNote[] = "Could not get geometry of device (";

const char* past_geometry_notes(const char* output)
{
    constexpr std::size_t kNoteLength = sizeof kGeometryNote - 1;
    while (std::strncmp(output, kGeometryNote, kNoteLength) == 0) {
        const char* end = std::strchr(output + kNoteLength, ')');
        if (end == nullptr)
            break;
        output = end + 1;
    }
    return output;
}

// /etc/mtools.conf and ~/.mtoolsrc are read whatever MTOOLSRC says; the
// environment overrides them. The names the program predicts assume code
// page 850, long names (VFAT), numeric tails and the case bits as they are.
const char* const kEnvironment[] = {"LC_ALL=C.UTF-8",
                                    "MTOOLSRC=/dev/null",
                                    os::kChildPathEntry,
                                    "DEFAULT_CODEPAGE=850",
                                    "MTOOLS_LOWER_CASE=0",
                                    "MTOOLS_NO_VFAT=0",
                                    "MTOOLS_NAME_NUMERIC_TAIL=1",
                                    "MTOOLS_SKIP_CHECK=0",
                                    "MTOOLS_FAT_COMPATIBILITY=0",
                                    "MTOOLS_DOTTED_DIR=0",
                                    "MTOOLS_TWENTY_FOUR_HOUR_CLOCK=1",
                                    "MTOOLS_DATE_STRING=yyyy-mm-dd",
                                    nullptr};

// The programs run so far, by name.
struct RunCount {
    const char* program;
    int runs;
};
RunCount run_counts[] = {{"mformat", 0}, {"mcopy", 0}, {"mdir", 0}, {"mren", 0},
                         {"mdel", 0},    {"mlabel", 0}, {"mmd", 0}};

void count_run(const char* program)
{
    for (RunCount& r : run_counts) {
        if (std::strcmp(r.program, program) == 0)
            ++r.runs;
    }
}

// The first line of `output` that holds more than blanks, without its line
// break; "" when none.
void first_line(const char* output, char* line, std::size_t line_size)
{
    const char* at = past_geometry_notes(output);
    while (*at != '\0') {
        const char* end = std::strchr(at, '\n');
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
        std::size_t visible = length;
        while (visible > 0 && (at[visible - 1] == ' ' || at[visible - 1] == '\r' || at[visible - 1] == '\t'))
            --visible;
        if (visible > 0) {
            std::snprintf(line, line_size, "%.*s", static_cast<int>(visible), at);
            return;
        }
        at += length + (end != nullptr ? 1 : 0);
    }
    std::snprintf(line, line_size, "%s", "");
}

bool judge(const char* program, const os::ChildResult& result, const char* output, char* message,
           std::size_t message_size)
{
    char line[200];
    switch (result.status) {
    case os::ChildResult::exited:
        if (result.exit_code == 0)
            return true;
        first_line(output, line, sizeof line);
        if (line[0] != '\0')
            std::snprintf(message, message_size, "%s", line);
        else
            std::snprintf(message, message_size, "%s failed (exit status %d)", program, result.exit_code);
        return false;
    case os::ChildResult::signalled:
        std::snprintf(message, message_size, "%s was ended by signal %d", program, result.signal);
        return false;
    case os::ChildResult::timed_out:
        std::snprintf(message, message_size, "%s did not finish within %d seconds", program, time_limit_ms() / 1000);
        return false;
    case os::ChildResult::not_started:
        std::snprintf(message, message_size, "%s cannot be run: %s (is mtools installed?)", program,
                      std::strerror(result.error));
        return false;
    }
    return false;
}

} // namespace

void set_in_place_write(const InPlaceWrite* write)
{
    is_in_place = write != nullptr;
    in_place = write != nullptr ? *write : InPlaceWrite{0, nullptr, nullptr};
}

int mtool_runs(const char* program)
{
    for (const RunCount& r : run_counts) {
        if (std::strcmp(r.program, program) == 0)
            return r.runs;
    }
    return 0;
}

bool run_mtool(const char* const argv[], char* message, std::size_t message_size, bool* is_silent)
{
    char output[2048];
    message[0] = '\0';
    count_run(argv[0]);
    const os::ChildResult result =
        os::run_child_with(argv, kEnvironment, output, sizeof output, time_limit_ms(), care());
    const bool is_ok = judge(argv[0], result, output, message, message_size);
    if (is_silent != nullptr) {
        char line[8];
        first_line(output, line, sizeof line);
        *is_silent = !is_ok && result.status == os::ChildResult::exited && line[0] == '\0';
    }
    return is_ok;
}

} // namespace media
