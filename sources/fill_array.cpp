/*
 * Runs the console dialogue that gathers the files to work on. Each specification typed is
 * expanded to a full path in rs.paths, then collect() adds its matches to a running count,
 * reporting repeats through the notes object. A specification that adds nothing gives its number
 * back, so the accepted ones stay consecutive from 0. The list is sorted once the dialogue ends.
 */
#include "sources/fill_array.h"


#include "os/file_search.h"
#include "os/paths.h"
#include "sources/selection.h"
#include "terminal/console.h"

namespace sources {

namespace {

// A file matched again is named, with the specification that holds it.
class DialogueNotes final : public SelectionNotes {
public:
    void already_selected(const model::RunState& rs, const char* path, int row) override
    {
        // Rows hold specification indexes from 0, while the prompt counts from 1.
        terminal::cprintf("\n     Already selected by specification %d: %s", rs.sourcePa[row] + 1, path);
    }
};

// The continuation question; false when the user answered n or N.
bool wants_more()
{
    terminal::cprintf("\n     More files to consider? (y/n) ");
    const terminal::ScreenSpot answer = terminal::note_cursor();
    const int key = terminal::getche();
    if (key == 'n' || key == 'N')
        return false;
    // Any key other than n or N counts as yes, so the echoed character is overwritten to show the
    // answer taken.
    if (key != 'y' && key != 'Y')
        terminal::put_at(answer, 'y');
    return true;
}

} // namespace

int FillArray(model::RunState& rs)
{
    static char buf[os::kPathBytes];
    DialogueNotes notes;
    int count = 0;
    int matched_specs = model::kDialogueSources;
    for (int i = 0; i < model::kDialogueSources; ++i) {
        terminal::cprintf("\n%d -> Specify files to consider: ", i + 1);
        const terminal::WordRead read = terminal::read_word(buf, sizeof buf);
        if (read == terminal::WordRead::too_long || !os::fullpath(rs.paths[i], buf, sizeof rs.paths[i])) {
            terminal::cprintf("   Unable to obtain full path of %s\n", buf);
            terminal::exit_program(1);
        }
        switch (collect(rs, i, &count, notes)) {
        case Collected::some:
            break;
        case Collected::none:
            terminal::cprintf("\n     No file matches this specification.");
            // Cancels the loop's increment: a yes asks for the same number again and overwrites
            // this path. After a failed first specification i is -1 until then.
            --i;
            break;
        case Collected::only_held:
            --i; // its files are another specification's: the number is free
            break;
        case Collected::too_many:
            terminal::cprintf("\n     Too many files: with this specification there would be more than %d.",
                              model::kMaxFiles);
            --i;
            break;
        }
        if (!wants_more()) {
            if (count == 0) {
                terminal::cprintf("\n     No files selected!");
                terminal::exit_program(0);
            }
            // A refused specification has already lowered i: with two accepted and the third
            // unmatched, i goes from 2 to 1, giving 2.
            matched_specs = i + 1;
            break;
        }
    }
    terminal::cprintf("\n     %-d files in %-d sources\n", count, matched_specs);
    rs.copies.selected_count = count;
    sort_by_size(rs, count);
    return count;
}

} // namespace sources
