/*
 * Carries out a parsed command line without a dialogue: it prepares output and drive settings,
 * gathers the FILEs into the shared run table, then passes that table to run_plan or run_series. A
 * selection that fails or comes out empty ends the run first, with its own exit status. Selection
 * notices go to standard error, which keeps standard output for the plan or the summaries.
 */
#include "driver/unattended_run.h"

#include "catalogue/catalog_writer.h"
#include "driver/unattended_lines.h"
#include "driver/unattended_series.h"
#include "media/drives.h"
#include "model/allocation.h"
#include "model/run_state.h"
#include "os/limits.h"
#include "sources/selection.h"
#include "terminal/terminal.h"

namespace driver {

namespace {

// A file found again, and a FILE that adds nothing, told on standard error.
class RunNotes final : public sources::WordNotes {
public:
    void already_selected(const model::RunState& rs, const char* path, int row) override
    {
        err_line("zeb: %s: selected already by %s", Shown(path).c_str(), Shown(rs.paths[rs.sourcePa[row]]).c_str());
    }
    void adds_nothing(const char* word, bool has_matched) override
    {
        // A FILE that matched but added nothing gets no line here.
        if (!has_matched)
            err_line("zeb: %s: no file matches", Shown(word).c_str());
    }
};

// The FILEs into the table, as the dialogue's specifications: 0, or the
// exit status of a selection that cannot be run.
int select_files(model::RunState& rs, const CommandLine& command_line)
{
    RunNotes notes;
    const sources::WordsSelected selected =
        sources::select_words(rs, command_line.files, command_line.file_count, notes);
    // The index is checked because selected.word may not name a FILE; the text is then empty.
    const char* word = selected.word < command_line.file_count ? command_line.files[selected.word] : "";
    switch (selected.result) {
    case sources::WordsSelected::ok:
        break;
    case sources::WordsSelected::no_full_path:
        err_line("zeb: %s: no full path can be formed of it (longer than %zu bytes, or \"..\" above the root)",
                 Shown(word).c_str(), os::kPathMax);
        return kExitUsage;
    case sources::WordsSelected::too_many_files:
        err_line("zeb: more than %d files with %s: one run takes at most %d", model::kMaxFiles, Shown(word).c_str(),
                 model::kMaxFiles);
        return kExitUsage;
    case sources::WordsSelected::too_many_specifications:
        err_line("zeb: more than %d FILEs add files: one run takes at most %d", model::kMaxSources,
                 model::kMaxSources);
        return kExitUsage;
    }
    // Reached when selection itself succeeded, so an empty table gives kExitError, not kExitUsage.
    if (rs.n == 0) {
        err_line("zeb: no file selected");
        return kExitError;
    }
    return 0;
}

const char* setting(const CommandLine& command_line, Setting which)
{
    return command_line.settings[static_cast<int>(which)];
}

} // namespace

int run_unattended(const CommandLine& command_line)
{
    terminal::unattended_start();
    // Must precede the first err_line or Shown: it sets the character set names are made safe for.
    lines_start();
    const media::GivenSettings given{setting(command_line, Setting::drive), setting(command_line, Setting::format),
                                     setting(command_line, Setting::first)};
    media::drives_init(&given);
    const bool is_plan = command_line.request == Request::plan;
    // A plan starts no catalogue.
    if (!is_plan)
        catalogue::catalog_start(setting(command_line, Setting::catalog)); // before the search, which must not find it
    model::RunState& rs = model::run_state();
    model::start_allocation(rs);
    if (const int refused = select_files(rs, command_line); refused != 0)
        return refused;
    // Any request other than plan or move runs as a write, leaving the sources in place.
    return is_plan ? run_plan(rs) : run_series(rs, command_line.request == Request::move);
}

} // namespace driver
