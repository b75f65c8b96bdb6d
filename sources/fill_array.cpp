#include "sources/fill_array.h"

#include <cstring>

#include "os/file_search.h"
#include "os/paths.h"
#include "terminal/console.h"

namespace sources {

namespace {

enum class Collected { some, none, too_many };

// Collects the matches of specification `spec_no` behind row `count`. A
// specification that would pass the table's size is taken back whole.
Collected collect(model::RunState& rs, int spec_no, int count, int* matched)
{
    int j = 0;
    for (int found = os::findfirst(rs.paths[spec_no], &rs.finfo); found == 0;
         found = os::findnext(&rs.finfo)) {
        if (count + j == model::kMaxFiles)
            return Collected::too_many;
        const int row = count + j;
        std::memcpy(rs.f_name[row], rs.finfo.ff_name, sizeof rs.f_name[row]);
        rs.size[row] = rs.finfo.ff_fsize;
        rs.sourcePa[row] = spec_no;
        rs.copies.selected[row] = rs.finfo.ff_id;
        ++j;
    }
    *matched = j;
    return j > 0 ? Collected::some : Collected::none;
}

// The continuation question; false when the user answered n or N.
bool wants_more()
{
    terminal::cprintf("\n     More files to consider? (y/n) ");
    const terminal::ScreenSpot answer = terminal::note_cursor();
    const int key = terminal::getche();
    if (key == 'n' || key == 'N')
        return false;
    if (key != 'y' && key != 'Y')
        terminal::put_at(answer, 'y');
    return true;
}

} // namespace

int FillArray(model::RunState& rs)
{
    static char buf[os::kPathBytes];
    int count = 0;
    int matched_specs = model::kMaxSources;
    for (int i = 0; i < model::kMaxSources; ++i) {
        terminal::cprintf("\n%d -> Specify files to consider: ", i + 1);
        const terminal::WordRead read = terminal::read_word(buf, sizeof buf);
        if (read == terminal::WordRead::too_long || !os::fullpath(rs.paths[i], buf, sizeof rs.paths[i])) {
            terminal::cprintf("   Unable to obtain full path of %s\n", buf);
            terminal::exit_program(1);
        }
        int j = 0;
        switch (collect(rs, i, count, &j)) {
        case Collected::some:
            count += j;
            break;
        case Collected::none:
            terminal::cprintf("\n     No file matches this specification.");
            --i;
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
            matched_specs = i + 1;
            break;
        }
    }
    terminal::cprintf("\n     %-d files in %-d sources\n", count, matched_specs);
    rs.copies.selected_count = count;
    sort_by_size(rs, count);
    return count;
}

void sort_by_size(model::RunState& rs, int count)
{
    // An insertion sort by adjacent swaps: a row passes only a strictly
    // smaller size, so equal sizes keep the order they were found in.
    for (int row = 1; row < count; ++row) {
        for (int j = row; j > 0 && rs.size[j - 1] < rs.size[j]; --j)
            model::swap_files(rs, j - 1, j);
    }
}

} // namespace sources
