/*
 * Two nested loops run the dialogue over one shared RunState: the outer takes a diskette, the
 * inner alternates a fresh list and proposal with the menu until the user accepts or ends.
 * Console, drives and catalogue start, in that order, only when the command line asks for the
 * dialogue.
 */
#include "driver/main_driver.h"

#include "catalogue/catalog_writer.h"
#include "destination/insdisk.h"
#include "driver/banner.h"
#include "driver/command_line.h"
#include "driver/menu.h"
#include "driver/search_indicator.h"
#include "driver/unattended_run.h"
#include "listing/review.h"
#include "media/drives.h"
#include "model/allocation.h"
#include "os/sha256.h"
#include "terminal/console.h"
#include "terminal/terminal.h"
#include "sources/fill_array.h"

namespace driver {

void rebuild(model::RunState& rs)
{
    switch (model::rebuild(rs)) {
    // This case and the next return before the search, so the menu follows without a first
    // proposal.
    case model::Rebuilt::too_big:
        listing::list_too_big(rs);
        return;
    case model::Rebuilt::root_full:
        listing::note_root_full(rs);
        return;
    case model::Rebuilt::listed:
        break;
    }
    first_proposal_shown(rs.search);
    if (rs.search.out_of_dir_entries)
        listing::note_no_collection_fits(rs);
}

int run(model::RunState& rs)
{
    model::start_allocation(rs);

    greetings();
    destination::report_unusable_drives();
    rs.n = sources::FillArray(rs);
    // The catalogue's hash loads its library while the user chooses a drive
    // and a command, not at the first Write.
    if (catalogue::catalog_hash() != nullptr)
        os::preload_sha256();

    for (;;) {
        rs.search.AL = destination::insdisk(rs);
        MenuExit exit = MenuExit::rebuild;
        // Excluding or recalling files comes back here, so the list is rebuilt for the same
        // diskette without choosing a drive again.
        while (exit == MenuExit::rebuild) {
            driver::rebuild(rs);
            exit = menu(rs);
        }
        if (exit == MenuExit::end) {
            // Excluded files count as unallocated: nalloc 5 and del 2 print 7.
            terminal::cprintf("\n%-d files have not been allocated.", rs.search.nalloc + rs.del);
            return 0;
        }
        // Also reached without a write: by Continue, or by Write or Move with no proposal.
        const int unallocated = model::accept(rs);
        media::release_drives();
        if (unallocated == 0) {
            terminal::cprintf("\nAll files have been allocated.");
            return 0;
        }
    }
}

int program_main(int argc, char** argv)
{
    // Answered before the console starts, so the terminal is never touched.
    const CommandLine command_line = parse_command_line(argc, argv);
    // Must precede the next test, which would pass write, move and plan to answer.
    if (is_unattended(command_line.request))
        return run_unattended(command_line);
    if (command_line.request != Request::run)
        return answer(command_line);
    terminal::console_start();
    media::drives_init();
    catalogue::catalog_start();
    terminal::exit_program(run(model::run_state()));
}

} // namespace driver
