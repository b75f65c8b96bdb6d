#include "driver/menu.h"

#include "driver/search_indicator.h"
#include "listing/exclusion.h"
#include "listing/review.h"
#include "terminal/console.h"
#include "transfer/bremove.h"
#include "transfer/bwrite.h"
#include "catalogue/catalog_writer.h"

namespace driver {

namespace {

enum class Step { show_again, next_key, rebuild, accept, end };

void show_menu(const model::RunState& rs)
{
    listing::review(rs);
    if (rs.search.nalloc + rs.del == rs.search.fn)
        terminal::cprintf("\nIf accepted, this will be the last diskette.");
    terminal::cprintf("\nTo Write files, Move them, reView proposal, eXclude files, list/Recall them,");
    terminal::cprintf("\nget Next proposal, accept/Continue with next diskette, or End the program");
    terminal::cprintf("\npress 'w', 'm', 'v', 'x', 'r', 'n', 'c', or 'e', respectively: ");
}

// Every member counts as copied until a write says otherwise, so that
// Continue assigns the whole proposal.
void mark_all_copied(model::RunState& rs)
{
    for (int k = 0; k < rs.search.fn; ++k)
        rs.copies.member_copied[k] = true;
}

Step write_files(model::RunState& rs, bool then_remove)
{
    mark_all_copied(rs);
    if (rs.search.fn == 0) {
        terminal::cprintf(then_remove ? "\n   No files to Move" : "\n   No files to Write");
        return Step::accept;
    }
    transfer::bwrite(rs, {catalogue::catalog_hash(), catalogue::catalog_copies});
    if (then_remove)
        transfer::bremove(rs);
    catalogue::catalog_copies(rs);
    return Step::accept;
}

Step next(model::RunState& rs)
{
    if (next_proposal_shown(rs.search))
        terminal::cprintf("\n\n   No more collections for diskette #%d. Minimum collection follows.\n", rs.d);
    return Step::show_again;
}

Step command(model::RunState& rs, int key)
{
    switch (key) {
    case 'w': case 'W':
        return write_files(rs, false);
    case 'm': case 'M':
        return write_files(rs, true);
    case 'v': case 'V':
        return Step::show_again;
    case 'x': case 'X':
        if (rs.search.fn == 0) {
            terminal::cprintf("\n   No files to eXclude");
            return Step::show_again;
        }
        listing::exclude(rs);
        return Step::rebuild;
    case 'r': case 'R':
        if (rs.del == 0) {
            terminal::cprintf("\n   No files to Recall");
        } else {
            listing::list_excluded(rs);
            listing::recall(rs);
        }
        return Step::rebuild;
    case 'n': case 'N':
        return next(rs);
    case 'c': case 'C':
        mark_all_copied(rs);
        catalogue::catalog_accepted(rs);
        return Step::accept;
    case 'e': case 'E':
        return Step::end;
    default:
        return Step::next_key;
    }
}

// Reads keys until one is a command; the echo of any other is erased.
Step read_command(model::RunState& rs, const terminal::ScreenSpot& prompt_end)
{
    for (;;) {
        const int key = terminal::getch();
        if (key == 0) {
            // A cursor or function key must never act: its scan code may
            // read as a command letter (Right arrow is 77, 'M').
            terminal::getch();
            continue;
        }
        terminal::putch(key);
        const signed char code = static_cast<signed char>(key);
        if (code >= 32 && code <= 125) {
            const Step step = command(rs, key);
            if (step != Step::next_key)
                return step;
        }
        // The echo stands at the prompt's end, even when it filled the row
        // and the cursor wrapped.
        terminal::erase_at(prompt_end);
    }
}

} // namespace

MenuExit menu(model::RunState& rs)
{
    for (;;) {
        show_menu(rs);
        switch (read_command(rs, terminal::note_cursor())) {
        case Step::rebuild:
            return MenuExit::rebuild;
        case Step::accept:
            return MenuExit::accept;
        case Step::end:
            return MenuExit::end;
        case Step::show_again:
        case Step::next_key:
            break;
        }
    }
}

} // namespace driver
