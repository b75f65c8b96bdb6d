// Prints one table: for each family of lists, the time to the first
// proposal and to a walk of 100 Next commands with the pre-check (the
// program's lazy setting) and without it (the literal walk, stopped at a
// move budget), and a plain subset-sum decision over the same list as the
// floor. Build in Release for figures worth quoting.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "search/feasibility.h"
#include "search/proposal.h"
#include "search/search_state.h"

namespace {

using List = std::vector<std::int64_t>;
using Clock = std::chrono::steady_clock;

constexpr int kWalkLength = 100;
std::uint64_t g_move_budget = 300'000'000; // per first proposal and per walk, literal runs

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void sort_down(List& list)
{
    std::sort(list.rbegin(), list.rend());
}

// Unit counts low, low + step, ... up to high.
List random_counts(std::mt19937& rng, int n, int low, int high, int step)
{
    List list(static_cast<std::size_t>(n));
    std::uniform_int_distribution<int> pick(0, (high - low) / step);
    for (auto& units : list)
        units = low + static_cast<std::int64_t>(pick(rng)) * step;
    sort_down(list);
    return list;
}

List distinct_even(std::mt19937& rng, int n)
{
    List pool;
    for (int units = 2; units <= 2 * std::max(400, n); units += 2)
        pool.push_back(units);
    std::shuffle(pool.begin(), pool.end(), rng);
    pool.resize(static_cast<std::size_t>(n));
    sort_down(pool);
    return pool;
}

// Unit counts taken from a few values only.
List few_values(std::mt19937& rng, int n, const List& values)
{
    List list(static_cast<std::size_t>(n));
    std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
    for (auto& units : list)
        units = values[pick(rng)];
    sort_down(list);
    return list;
}

List with_empty_files(List list, int empty)
{
    list.insert(list.end(), static_cast<std::size_t>(empty), 0);
    return list;
}

struct Row {
    std::string family;
    List list;
    std::int64_t free_units;
};

struct Run {
    double first_ms = 0;
    double walk_ms = 0;      // all 100 Next commands
    double next_max_ms = 0;  // the slowest of them
    bool first_over = false;
    bool walk_over = false;
    int table_level = 0; // 0 none, 1 the sums, 2 the rows by count
    std::int64_t first_total = -1;
    std::uint64_t search_max_moves = 0; // most moves of one first or next proposal
};

void load(search::SearchState& st, const List& list, std::int64_t free_units)
{
    st.nalloc = static_cast<int>(list.size());
    std::copy(list.begin(), list.end(), st.al);
    st.al[st.nalloc] = 0;
    st.AL = free_units;
    st.smax = free_units;
}

// One rebuild, its first proposal and 100 Next commands. With a budget
// the first proposal may spend it, and the walk again.
Run run_once(search::SearchState& st, const Row& row, search::Precheck mode, std::uint64_t budget)
{
    Run run;
    st.precheck = mode;
    st.moves = 0;
    st.move_budget = budget;
    load(st, row.list, row.free_units);
    auto start = Clock::now();
    search::first_proposal(st);
    run.first_ms = ms_since(start);
    run.search_max_moves = st.moves;
    run.first_over = st.over_budget;
    run.first_total = st.s;
    if (run.first_over) {
        run.table_level = st.reach.built ? 2 : st.reach.any_built ? 1 : 0;
        return run;
    }

    const std::uint64_t walk_start = st.moves;
    for (int k = 0; k < kWalkLength; ++k) {
        if (budget != 0) {
            const std::uint64_t spent = st.moves - walk_start;
            if (spent >= budget) {
                run.walk_over = true;
                break;
            }
            st.move_budget = budget - spent;
        }
        const auto one = Clock::now();
        const std::uint64_t moves_before = st.moves;
        search::next_proposal(st);
        const double ms = ms_since(one);
        run.search_max_moves = std::max(run.search_max_moves, st.moves - moves_before);
        run.walk_ms += ms;
        run.next_max_ms = std::max(run.next_max_ms, ms);
        if (st.over_budget) {
            run.walk_over = true;
            break;
        }
    }
    run.table_level = st.reach.built ? 2 : st.reach.any_built ? 1 : 0;
    return run;
}

// Repeats short runs and keeps the fastest figures.
Run measure(search::SearchState& st, const Row& row, search::Precheck mode, std::uint64_t budget)
{
    Run best = run_once(st, row, mode, budget);
    auto start = Clock::now();
    for (int rep = 1; rep < 15 && ms_since(start) < 60; ++rep) {
        const Run again = run_once(st, row, mode, budget);
        best.first_ms = std::min(best.first_ms, again.first_ms);
        best.walk_ms = std::min(best.walk_ms, again.walk_ms);
        best.next_max_ms = std::min(best.next_max_ms, again.next_max_ms);
    }
    return best;
}

// The floor: is there a subset of the list with the highest total up to
// AL, decided on one bitset of sums with no count.
double subset_sum_ms(const Row& row, std::int64_t* highest)
{
    const int words = static_cast<int>(row.free_units / 64 + 1);
    std::vector<std::uint64_t> bits(static_cast<std::size_t>(words));
    double best = 1e30;
    for (int rep = 0; rep < 5; ++rep) {
        const auto start = Clock::now();
        std::fill(bits.begin(), bits.end(), 0);
        bits[0] = 1;
        for (std::int64_t units : row.list) {
            if (units > row.free_units || units == 0)
                continue;
            const int q = static_cast<int>(units / 64);
            const int r = static_cast<int>(units % 64);
            for (int w = words - 1; w >= q; --w) {
                std::uint64_t moved = bits[static_cast<std::size_t>(w - q)] << r;
                if (r != 0 && w - q - 1 >= 0)
                    moved |= bits[static_cast<std::size_t>(w - q - 1)] >> (64 - r);
                bits[static_cast<std::size_t>(w)] |= moved;
            }
        }
        std::int64_t top = row.free_units;
        while (top > 0 && !((bits[static_cast<std::size_t>(top / 64)] >> (top % 64)) & 1u))
            --top;
        *highest = top;
        best = std::min(best, ms_since(start));
    }
    return best;
}

double table_ms(const Row& row)
{
    auto table = std::make_unique<search::ReachTable>();
    const auto start = Clock::now();
    search::build(*table, row.list.data(), static_cast<int>(row.list.size()), row.free_units);
    return ms_since(start);
}

std::string figure(double ms, bool over)
{
    if (over)
        return "over budget";
    char text[32];
    std::snprintf(text, sizeof text, ms < 10 ? "%.3f" : "%.1f", ms);
    return text;
}

std::vector<Row> families()
{
    std::vector<Row> rows;
    std::mt19937 rng(1989);
    const std::int64_t formats[] = {713, 2847, 32767};
    for (int n : {20, 40, 60, 100, 300, 1000})
        for (std::int64_t free_units : formats)
            rows.push_back({"even random", random_counts(rng, n, 2, 400, 2), free_units});
    for (int n : {20, 40, 60, 100, 300, 1000})
        for (std::int64_t free_units : formats)
            rows.push_back({"even distinct", distinct_even(rng, n), free_units});
    for (int n : {100, 300, 1000})
        for (std::int64_t free_units : {713, 2847})
            rows.push_back({"random 1..400", random_counts(rng, n, 1, 400, 1), free_units});
    // Odd counts: the parity of a sum is that of its count, so half of the
    // counts fail at every target.
    for (int n : {100, 300, 1000})
        for (std::int64_t free_units : {713, 2847})
            rows.push_back({"odd random", random_counts(rng, n, 1, 399, 2), free_units});
    for (int n : {100, 1000})
        for (std::int64_t free_units : {713, 2847}) {
            rows.push_back({"equal 64/96/128/160", few_values(rng, n, {64, 96, 128, 160}), free_units});
            rows.push_back({"equal 6/10/14", few_values(rng, n, {6, 10, 14}), free_units});
            rows.push_back({"equal all 100", List(static_cast<std::size_t>(n), 100), free_units});
        }
    for (std::int64_t free_units : {713, 2847}) {
        rows.push_back({"random + 300 empty", with_empty_files(random_counts(rng, 700, 1, 400, 1), 300),
                        free_units});
        rows.push_back({"even + 50 empty", with_empty_files(random_counts(rng, 50, 2, 400, 2), 50), free_units});
        rows.push_back({"even + 500 empty", with_empty_files(random_counts(rng, 500, 2, 400, 2), 500),
                        free_units});
    }
    rows.push_back({"1000 files 1..400", random_counts(rng, 1000, 1, 400, 1), 32767});
    rows.push_back({"1000 files 1..60", random_counts(rng, 1000, 1, 60, 1), 32767});
    rows.push_back({"1000 files even 2..100", random_counts(rng, 1000, 2, 100, 2), 32767});
    rows.push_back({"1000 files 1..4000", random_counts(rng, 1000, 1, 4000, 1), 32767});
    rows.push_back({"1000 files odd 1..399", random_counts(rng, 1000, 1, 399, 2), 32767});
    rows.push_back({"1000 files odd 1..99", random_counts(rng, 1000, 1, 99, 2), 32767});
    return rows;
}

// Ordinary lists: many random ones, each run with and without the
// pre-check, in turns; prints the total of the fastest of three runs.
void random_lists(search::SearchState& st, int lists)
{
    std::mt19937 rng(777);
    const std::int64_t formats[] = {713, 1423, 2371, 2847};
    double total_on = 0, total_off = 0;
    for (int k = 0; k < lists; ++k) {
        const int n = std::uniform_int_distribution<int>(20, 1000)(rng);
        List list = random_counts(rng, n, 1, std::uniform_int_distribution<int>(20, 800)(rng), 1);
        if (k % 4 == 3)
            list = with_empty_files(list, std::uniform_int_distribution<int>(1, 1000 - n + 1)(rng) - 1);
        const Row row{"random", list, formats[k % 4]};
        if (row.list.back() > row.free_units)
            continue;
        double on = 1e30, off = 1e30;
        for (int rep = 0; rep < 3; ++rep) {
            const Run a = run_once(st, row, search::Precheck::lazy, 0);
            const Run b = run_once(st, row, search::Precheck::off, 0);
            on = std::min(on, a.first_ms + a.walk_ms);
            off = std::min(off, b.first_ms + b.walk_ms);
        }
        total_on += on;
        total_off += off;
    }
    std::printf("\n%d random lists (1..20 to 1..800 units, some ending in empty files), first proposal and 100 Next:\n"
                "with the pre-check %.1f ms, literal walk %.1f ms, ratio %.3f\n",
                lists, total_on, total_off, total_on / total_off);
}

// Random lists of the families above, looking for the slowest first
// proposal or Next with the pre-check; prints the worst found.
void hunt(search::SearchState& st, int lists)
{
    std::mt19937 rng(4242);
    double worst_first = 0, worst_next = 0;
    std::uint64_t worst_moves = 0;
    std::string worst_first_what = "-", worst_next_what = "-", worst_moves_what = "-";
    const std::int64_t formats[] = {313, 713, 2371, 2847, 2863};
    for (int k = 0; k < lists; ++k) {
        const int n = std::uniform_int_distribution<int>(10, 1000)(rng);
        const std::int64_t free_units = formats[k % 5];
        Row row;
        switch (k % 4) {
        case 0:
            row = {"even random", random_counts(rng, n, 2, 2 * std::uniform_int_distribution<int>(5, 400)(rng), 2),
                   free_units};
            break;
        case 1:
            row = {"random", random_counts(rng, n, 1, std::uniform_int_distribution<int>(5, 800)(rng), 1), free_units};
            break;
        case 2:
            row = {"multiples", random_counts(rng, n, 3, 3 * std::uniform_int_distribution<int>(2, 200)(rng), 3),
                   free_units};
            break;
        default:
            row = {"distinct even", distinct_even(rng, std::min(n, 400)), free_units};
            break;
        }
        if (row.list.back() > free_units)
            continue;
        const Run run = run_once(st, row, search::Precheck::lazy, 0);
        char what[96];
        std::snprintf(what, sizeof what, "%s n=%zu AL=%lld", row.family.c_str(), row.list.size(),
                      static_cast<long long>(free_units));
        if (run.first_ms > worst_first) {
            worst_first = run.first_ms;
            worst_first_what = what;
        }
        if (run.next_max_ms > worst_next) {
            worst_next = run.next_max_ms;
            worst_next_what = what;
        }
        if (run.search_max_moves > worst_moves) {
            worst_moves = run.search_max_moves;
            worst_moves_what = what;
        }
    }
    std::printf("\nSlowest of %d random lists with the pre-check: first proposal %.3f ms (%s);\n"
                "one Next %.3f ms (%s); most moves in one search %llu (%s)\n",
                lists, worst_first, worst_first_what.c_str(), worst_next, worst_next_what.c_str(),
                static_cast<unsigned long long>(worst_moves), worst_moves_what.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    int hunt_lists = 400;
    int random_count = 200;
    for (int a = 1; a + 1 < argc; a += 2) {
        const std::string flag = argv[a];
        if (flag == "--budget")
            g_move_budget = std::strtoull(argv[a + 1], nullptr, 10);
        else if (flag == "--hunt")
            hunt_lists = std::atoi(argv[a + 1]);
        else if (flag == "--random")
            random_count = std::atoi(argv[a + 1]);
    }
    auto st = std::make_unique<search::SearchState>();

    std::printf("Times in ms. on: the program's setting, the pre-check built lazily (pre-check: 'sums' when\n"
                "its first level was built, 'rows' when the exact table by count was too); off: the literal\n"
                "walk, stopped at %llu moves. max: slowest single Next of the walk. on/off: time of first\n"
                "proposal and walk together. build: the exact table alone. floor: plain subset-sum decision.\n\n",
                static_cast<unsigned long long>(g_move_budget));
    std::printf("%-22s %5s %6s %6s | %9s %9s %8s %5s | %11s %11s %8s | %6s | %7s %7s\n", "family", "n", "AL",
                "total", "first on", "100 on", "max", "pre", "first off", "100 off", "max", "on/off", "build",
                "floor");
    for (const Row& row : families()) {
        const Run on = measure(*st, row, search::Precheck::lazy, 0);
        const Run off = measure(*st, row, search::Precheck::off, g_move_budget);
        std::int64_t highest = 0;
        const double floor = subset_sum_ms(row, &highest);
        const bool off_done = !off.first_over && !off.walk_over;
        char ratio[16] = "-";
        if (off_done)
            std::snprintf(ratio, sizeof ratio, "%.2f", (on.first_ms + on.walk_ms) / (off.first_ms + off.walk_ms));
        const char* level[] = {"-", "sums", "rows"};
        std::printf("%-22s %5zu %6lld %6lld | %9s %9s %8s %5s | %11s %11s %8s | %6s | %7s %7s%s\n",
                    row.family.c_str(), row.list.size(), static_cast<long long>(row.free_units),
                    static_cast<long long>(on.first_total), figure(on.first_ms, false).c_str(),
                    figure(on.walk_ms, false).c_str(), figure(on.next_max_ms, false).c_str(),
                    level[on.table_level], figure(off.first_ms, off.first_over).c_str(),
                    figure(off.walk_ms, off.first_over || off.walk_over).c_str(),
                    off.first_over ? "-" : figure(off.next_max_ms, false).c_str(), ratio,
                    figure(table_ms(row), false).c_str(), figure(floor, false).c_str(),
                    !off.first_over && off.first_total != on.first_total ? "  FIRST PROPOSALS DIFFER" : "");
        std::fflush(stdout);
    }
    random_lists(*st, random_count);
    hunt(*st, hunt_lists);
    return 0;
}
