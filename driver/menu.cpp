#include "driver/menu.h"

#include "catalogue/catalog_writer.h"
#include "driver/search_indicator.h"
#include "listing/exclusion.h"
#include "listing/review.h"
#include "model/allocation.h"
#include "terminal/console.h"
#include "transfer/bremove.h"
#include "transfer/bwrite.h"

namespace driver {

namespace {

enum class Step { show_again, rebuild, accept, end };

void show_menu(const model::RunState& rs)
{
    listing::review(rs);
    if (rs.search.nalloc + rs.del == rs.search.fn)
        terminal::cprintf("\nIf accepted, this will be the last diskette.");
    terminal::cprintf("\nTo Write files, Move them, reView proposal, eXclude files, list/Recall them,");
    terminal::cprintf("\nget Next proposal, accept/Continue with next diskette, or End the program");
    terminal::cprintf("\npress 'w', 'm', 'v', 'x', 'r', 'n', 'c', or 'e', respectively: ");
}

// ---- The commands' actions ------------------------------------------------

// Whether the last write copied any member (the medium may have refused the
// call, or every copy failed).
bool has_copies(const model::RunState& rs)
{
    for (int k = 0; k < rs.search.fn && k < model::kMaxCopies; ++k) {
        if (rs.copies.member_copied[k])
            return true;
    }
    return false;
}

// The copies' lines are on the disk before a Move asks its question, so a
// run stopped there leaves none of its copies without its line. A Move that
// copied nothing has no source to delete: it goes on as a Write that copied
// nothing, without the question.
void write_files(model::RunState& rs, bool then_remove)
{
    model::mark_all_copied(rs);
    transfer::bwrite(rs, {catalogue::catalog_hash(), catalogue::catalog_copies});
    catalogue::catalog_copies(rs);
    if (!then_remove || !has_copies(rs))
        return;
    transfer::bremove(rs);
    catalogue::catalog_moved(rs);
}

void write_proposal(model::RunState& rs) { write_files(rs, false); }

void move_proposal(model::RunState& rs) { write_files(rs, true); }

void list_and_recall(model::RunState& rs)
{
    listing::list_excluded(rs);
    listing::recall(rs);
}

void next(model::RunState& rs)
{
    if (next_proposal_shown(rs.search))
        terminal::cprintf("\n\n   No more collections for diskette #%d. Minimum collection follows.\n", rs.d);
}

void continue_as_proposed(model::RunState& rs)
{
    model::mark_all_copied(rs);
    catalogue::catalog_accepted(rs);
}

// ---- The table --------------------------------------------------------------

bool has_proposal(const model::RunState& rs) { return rs.search.fn != 0; }

bool has_excluded(const model::RunState& rs) { return rs.del != 0; }

// What a command needs before it acts. When `holds` is false the menu shows
// the notice `refusal` (after "\n   ", as all its notices) and goes to
// `then` without acting. A null `holds` needs nothing.
struct Precondition {
    bool (*holds)(const model::RunState&);
    const char* refusal;
    Step then;
};

constexpr Precondition kNone{nullptr, nullptr, Step::show_again};

// A command: its two keys, what it needs, what it does (null: nothing) and
// where control goes after it.
struct Command {
    char lower_key;
    char upper_key;
    Precondition needs;
    void (*act)(model::RunState&);
    Step then;
};

constexpr Command kCommands[] = {
    {'w', 'W', {has_proposal, "No files to Write", Step::accept}, write_proposal, Step::accept},
    {'m', 'M', {has_proposal, "No files to Move", Step::accept}, move_proposal, Step::accept},
    {'v', 'V', kNone, nullptr, Step::show_again},
    {'x', 'X', {has_proposal, "No files to eXclude", Step::show_again}, listing::exclude, Step::rebuild},
    {'r', 'R', {has_excluded, "No files to Recall", Step::rebuild}, list_and_recall, Step::rebuild},
    {'n', 'N', kNone, next, Step::show_again},
    {'c', 'C', kNone, continue_as_proposed, Step::accept},
    {'e', 'E', kNone, nullptr, Step::end},
};

// The command of `key`, or null when it is none.
const Command* find_command(int key)
{
    for (const Command& command : kCommands) {
        if (key == command.lower_key || key == command.upper_key)
            return &command;
    }
    return nullptr;
}

Step run(const Command& command, model::RunState& rs)
{
    const Precondition& needs = command.needs;
    if (needs.holds != nullptr && !needs.holds(rs)) {
        terminal::cprintf("\n   %s", needs.refusal);
        return needs.then;
    }
    if (command.act != nullptr)
        command.act(rs);
    return command.then;
}

// ---- Reading a key ----------------------------------------------------------

// Reads keys until one is a command and runs it. Every other key, printable
// or not, has its echo erased.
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
        if (const Command* command = find_command(key))
            return run(*command, rs);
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
            break;
        }
    }
}

} // namespace driver
