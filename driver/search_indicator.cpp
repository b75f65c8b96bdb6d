#include "driver/search_indicator.h"

#include <cstdio>

#include "os/clock.h"
#include "terminal/console.h"
#include "search/proposal.h"

namespace driver {
namespace {

constexpr long kQuietMs = 500;

struct Waiting {
    long started_ms;
    long shown_seconds; // -1 while nothing is shown
};

SearchStartHook search_start_hook = nullptr;

// Called by the search every few thousand steps.
void on_progress(void* context)
{
    Waiting& w = *static_cast<Waiting*>(context);
    const long elapsed_ms = os::monotonic_ms() - w.started_ms;
    if (elapsed_ms < kQuietMs)
        return;
    const long seconds = (elapsed_ms + 500) / 1000;
    if (seconds == w.shown_seconds)
        return;
    char text[40];
    std::snprintf(text, sizeof text, " searching... %ld s", seconds);
    terminal::show_transient(text);
    w.shown_seconds = seconds;
}

template <typename Search>
auto run_shown(search::SearchState& st, Search run)
{
    Waiting w{os::monotonic_ms(), -1};
    st.on_progress = on_progress;
    st.progress_context = &w;
    if (search_start_hook != nullptr)
        search_start_hook(st);
    const auto result = run();
    st.on_progress = nullptr;
    st.progress_context = nullptr;
    if (w.shown_seconds >= 0)
        terminal::clear_transient();
    return result;
}

} // namespace

void first_proposal_shown(search::SearchState& st)
{
    run_shown(st, [&] {
        search::first_proposal(st);
        return 0;
    });
}

bool next_proposal_shown(search::SearchState& st)
{
    return run_shown(st, [&] { return search::next_proposal(st); });
}

void set_search_start_hook(SearchStartHook hook) { search_start_hook = hook; }

} // namespace driver
