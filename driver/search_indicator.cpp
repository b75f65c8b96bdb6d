#include "driver/search_indicator.h"

#include <algorithm>
#include <cstdio>

#include "os/clock.h"
#include "search/proposal.h"
#include "terminal/console.h"

namespace driver {
namespace {

constexpr long kQuietMs = 500;

struct Waiting {
    long started_ms;
    long shown_seconds; // -1 while nothing is shown
    bool is_stopped; // by a key
};

// The proposal on the screen while a Next searches, to show again when a
// key stops it.
struct Kept {
    int ch[search::kMaxEntries + 1];
    int fn;
    std::int64_t s;
    std::int64_t smax;
};

Kept kept;

SearchStartHook search_start_hook = nullptr;

void show_seconds(Waiting& w, long elapsed_ms)
{
    const long seconds = (elapsed_ms + 500) / 1000;
    if (seconds == w.shown_seconds)
        return;
    char text[40];
    std::snprintf(text, sizeof text, " searching... %ld s", seconds);
    terminal::show_transient(text);
    // Keys typed before the indicator stood are meant for the menu.
    if (w.shown_seconds < 0)
        terminal::start_key_watch();
    w.shown_seconds = seconds;
}

// Called by the search every few thousand steps; true stops it.
bool on_progress(void* context)
{
    Waiting& w = *static_cast<Waiting*>(context);
    if (w.is_stopped)
        return true;
    const long elapsed_ms = os::monotonic_ms() - w.started_ms;
    if (elapsed_ms < kQuietMs)
        return false;
    if (w.shown_seconds >= 0 && terminal::take_watched_key()) {
        w.is_stopped = true;
        return true;
    }
    show_seconds(w, elapsed_ms);
    return false;
}

// Runs the search; true when a key stopped it. Once the key is taken the
// search counts as stopped, whatever it still found: the key was meant to
// stop it.
template <typename Search>
bool run_search(search::SearchState& st, Search run)
{
    Waiting w{os::monotonic_ms(), -1, false};
    st.on_progress = on_progress;
    st.progress_context = &w;
    if (search_start_hook != nullptr)
        search_start_hook(st);
    run();
    st.on_progress = nullptr;
    st.progress_context = nullptr;
    terminal::end_key_watch();
    if (w.shown_seconds >= 0)
        terminal::clear_transient();
    return w.is_stopped;
}

void say_stopped() { terminal::cprintf("\n\n   Search stopped by a key; Next searches again.\n"); }

// A first proposal that a key stopped leaves the empty proposal on a list
// whose smallest file fits, which a finished search does only for want of
// root entries.
bool is_first_search_due(const search::SearchState& st)
{
    return st.fn == 0 && !st.out_of_dir_entries && st.nalloc > 0 && st.al[st.nalloc - 1] <= st.AL;
}

void keep(const search::SearchState& st)
{
    std::copy(st.ch, st.ch + st.fn + 1, kept.ch);
    kept.fn = st.fn;
    kept.s = st.s;
    kept.smax = st.smax;
}

void put_back(search::SearchState& st)
{
    std::copy(kept.ch, kept.ch + kept.fn + 1, st.ch);
    st.fn = kept.fn;
    st.s = kept.s;
    st.smax = kept.smax;
}

} // namespace

void first_proposal_shown(search::SearchState& st)
{
    if (!run_search(st, [&] { search::first_proposal(st); }))
        return;
    st.fn = 0;
    st.s = 0;
    st.smax = st.AL;
    say_stopped();
}

bool next_proposal_shown(search::SearchState& st)
{
    if (is_first_search_due(st)) {
        st.smax = st.AL;
        first_proposal_shown(st);
        return false;
    }
    keep(st);
    bool walk_ended = false;
    if (!run_search(st, [&] { walk_ended = search::next_proposal(st); }))
        return walk_ended;
    put_back(st);
    say_stopped();
    return false;
}

void set_search_start_hook(SearchStartHook hook) { search_start_hook = hook; }

} // namespace driver
