// Three modes, with the program's setting (lazy pre-check); the first two
// also against the floor: a plain bitset subset-sum decision over (count,
// sum) for the same list and AL, timed in the same run. Build in Release
// for figures worth quoting.
//
//   search_bench [AL ...]
//     for each AL of the diskette formats (and 32767) and each family of
//     lists, the slowest first proposal and the slowest single Next (of 60
//     after each first proposal) over lists of 100, 300 and 1000 files and
//     fixed seeds, and the largest ratio of a list's slowest search to its
//     floor.
//   search_bench hunt SEED [LISTS [AL ...]]
//     LISTS (240) random lists per AL drawn from SEED: 2 to 8 distinct sizes
//     in random numbers of copies, or one of the families; for each AL the
//     slowest first proposal and the slowest Next with the list that caused
//     it and that list's ratio to its floor, and the memory of failed
//     searches at its largest. Each list is walked again with random
//     root-directory entries (a FAT diskette's), slowest first and Next.
//   search_bench replay SEED AL INDEX [entries]
//     list INDEX of that hunt at AL: each search of its walk (with entries).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "search/proposal.h"
#include "search/search_state.h"

namespace {

using List = std::vector<std::int64_t>;
using Clock = std::chrono::steady_clock;

constexpr int kNexts = 60;

// The speed goal of one search: up to AL 2863 (every diskette format), and above.
double goal_ms(std::int64_t free_units)
{
    return free_units <= 2863 ? 5 : 100;
}

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void sort_down(List& list)
{
    std::sort(list.rbegin(), list.rend());
}

std::int64_t pick(std::mt19937& rng, std::int64_t low, std::int64_t high)
{
    return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
}

// Sizes up to a share of AL that the seed picks: a few files to a
// diskette, or dozens.
std::int64_t size_cap(std::mt19937& rng, std::int64_t free_units)
{
    const std::int64_t shares[] = {3, 10, 40};
    return std::max<std::int64_t>(2, free_units / shares[rng() % 3]);
}

// n files, each of the units that draw() gives, largest first.
template <typename Draw>
List each_drawn(int n, Draw draw)
{
    List list(static_cast<std::size_t>(n));
    for (auto& units : list)
        units = draw();
    sort_down(list);
    return list;
}

List from_sizes(std::mt19937& rng, int n, const List& sizes)
{
    return each_drawn(n, [&] { return sizes[rng() % sizes.size()]; });
}

List distinct_sizes(std::mt19937& rng, int n, std::int64_t free_units, int low, int high)
{
    const int distinct = static_cast<int>(pick(rng, low, high));
    const std::int64_t cap = size_cap(rng, free_units);
    List sizes;
    for (int k = 0; k < distinct; ++k)
        sizes.push_back(pick(rng, 1, cap));
    return from_sizes(rng, n, sizes);
}

template <int Low, int High>
List sizes_between(std::mt19937& rng, int n, std::int64_t free_units)
{
    return distinct_sizes(rng, n, free_units, Low, High);
}

List small_primes(std::mt19937& rng, int n, std::int64_t)
{
    const List primes{2, 3, 5, 7, 11, 13, 17, 19, 23, 29};
    const List some(primes.begin(), primes.begin() + pick(rng, 3, 10));
    return from_sizes(rng, n, some);
}

List equal_and_smaller(std::mt19937& rng, int n, std::int64_t free_units)
{
    const std::int64_t big = pick(rng, 2, size_cap(rng, free_units));
    const int smaller = static_cast<int>(pick(rng, 1, 5));
    List list(static_cast<std::size_t>(n - smaller), big);
    for (int k = 0; k < smaller; ++k)
        list.push_back(pick(rng, 1, big));
    sort_down(list);
    return list;
}

List sizes_and_empty(std::mt19937& rng, int n, std::int64_t free_units)
{
    const int empty = static_cast<int>(pick(rng, 1, n / 5));
    List list = distinct_sizes(rng, n - empty, free_units, 2, 6);
    list.insert(list.end(), static_cast<std::size_t>(empty), 0);
    return list;
}

List even_random(std::mt19937& rng, int n, std::int64_t)
{
    return each_drawn(n, [&] { return 2 * pick(rng, 1, 200); });
}

List distinct_even(std::mt19937& rng, int n, std::int64_t)
{
    List pool;
    for (std::int64_t units = 2; units <= 2 * std::max(400, n); units += 2)
        pool.push_back(units);
    std::shuffle(pool.begin(), pool.end(), rng);
    pool.resize(static_cast<std::size_t>(n));
    sort_down(pool);
    return pool;
}

List random_sizes(std::mt19937& rng, int n, std::int64_t free_units)
{
    const std::int64_t cap = size_cap(rng, free_units);
    return each_drawn(n, [&] { return pick(rng, 1, cap); });
}

List odd_random(std::mt19937& rng, int n, std::int64_t)
{
    return each_drawn(n, [&] { return 2 * pick(rng, 0, 199) + 1; });
}

List multiples_of_three(std::mt19937& rng, int n, std::int64_t)
{
    const std::int64_t top = pick(rng, 2, 200);
    return each_drawn(n, [&] { return 3 * pick(rng, 1, top); });
}

List all_equal(std::mt19937& rng, int n, std::int64_t free_units)
{
    return List(static_cast<std::size_t>(n), pick(rng, 1, size_cap(rng, free_units)));
}

// A third of the files empty, the others of random sizes up to 400 units.
List random_and_empty(std::mt19937& rng, int n, std::int64_t)
{
    List list(static_cast<std::size_t>(n), 0);
    for (int k = 0; k < n - n / 3; ++k)
        list[static_cast<std::size_t>(k)] = pick(rng, 1, 400);
    sort_down(list);
    return list;
}

List wide_random(std::mt19937& rng, int n, std::int64_t)
{
    return each_drawn(n, [&] { return pick(rng, 1, 4000); });
}

// 2 to 8 distinct sizes, each with a random share of the files; the sizes
// put the total at 0.8 to 4 times AL, where the walk has work to do.
List sizes_with_copies(std::mt19937& rng, int n, std::int64_t free_units)
{
    const int distinct = static_cast<int>(pick(rng, 2, 8));
    const double total_over_al = std::uniform_real_distribution<double>(0.8, 4.0)(rng);
    const auto cap = std::max<std::int64_t>(2, static_cast<std::int64_t>(2 * total_over_al * free_units / n));
    List sizes;
    std::vector<double> shares;
    for (int k = 0; k < distinct; ++k) {
        sizes.push_back(pick(rng, 1, cap));
        shares.push_back(std::uniform_real_distribution<double>(0.05, 1.0)(rng));
    }
    std::discrete_distribution<std::size_t> which(shares.begin(), shares.end());
    List list(static_cast<std::size_t>(n));
    for (auto& units : list)
        units = sizes[which(rng)];
    sort_down(list);
    return list;
}

struct Family {
    const char* name;
    List (*make)(std::mt19937&, int, std::int64_t);
    int seeds;
};

const Family kFamilies[] = {
    {"4..6 sizes", sizes_between<4, 6>, 4},
    {"2..3 sizes", sizes_between<2, 3>, 3},
    {"small primes", small_primes, 4},
    {"equal + few smaller", equal_and_smaller, 4},
    {"sizes + empty at end", sizes_and_empty, 3},
    {"even random", even_random, 2},
    {"distinct even", distinct_even, 2},
    {"random", random_sizes, 2},
    {"odd random", odd_random, 2},
    {"multiples of 3", multiples_of_three, 2},
    {"all equal", all_equal, 2},
    {"random + third empty", random_and_empty, 2},
    {"random 1..4000", wide_random, 2},
};

// Root-directory entries of a list's files and those free; not limited: a directory drive.
struct Entries {
    bool limited = false;
    std::vector<int> taken;
    int free = 0;
};

void load(search::SearchState& st, const List& list, std::int64_t free_units, const Entries& entries = {})
{
    st.nalloc = static_cast<int>(list.size());
    std::copy(list.begin(), list.end(), st.al);
    st.al[st.nalloc] = 0;
    st.AL = free_units;
    st.smax = free_units;
    st.has_dir_entry_limit = entries.limited;
    st.free_dir_entries = entries.free;
    std::copy(entries.taken.begin(), entries.taken.end(), st.dir_entries);
}

// A search stopped here (some seconds) counts as a stall.
constexpr std::uint64_t kStallMoves = 400'000'000;

struct Walk {
    double first_ms = 0;
    double next_ms = 0; // slowest single Next
    int next_at = 0;    // which Next that was, from 1
    bool stalled = false;
    double cold_ms = 0; // slowest search of the first run, which grows the memory
};

// The first proposal and kNexts Next commands; each figure the faster of
// two runs (the walk is the same each time: the rebuild empties every
// table). A walk that stalls is not run again.
Walk walk(search::SearchState& st, const List& list, std::int64_t free_units, const Entries& entries = {})
{
    std::vector<double> best(kNexts + 1, 1e30);
    double cold_ms = 0;
    st.move_budget = kStallMoves;
    bool stalled = false;
    for (int run = 0; run < 2 && !stalled; ++run) {
        load(st, list, free_units, entries);
        for (int k = 0; k <= kNexts && !stalled; ++k) {
            const auto start = Clock::now();
            if (k == 0)
                search::first_proposal(st);
            else
                search::next_proposal(st);
            const double ms = ms_since(start);
            best[static_cast<std::size_t>(k)] = std::min(best[static_cast<std::size_t>(k)], ms);
            cold_ms = run == 0 ? std::max(cold_ms, ms) : cold_ms;
            stalled = st.over_budget;
        }
    }
    st.move_budget = 0;
    for (double& ms : best)
        ms = ms > 1e29 ? 0 : ms; // not reached after a stall
    const auto slowest = std::max_element(best.begin() + 1, best.end());
    return {best[0], *slowest, static_cast<int>(slowest - best.begin()), stalled, cold_ms};
}

// The floor: which (count, sum) pairs up to AL some files make, by one
// bitset of sums per count and one pass over the files.
double floor_ms(const List& list, std::int64_t free_units)
{
    const int words = static_cast<int>(free_units / 64 + 1);
    // Counts whose smallest files still fit.
    int rows = 1;
    std::int64_t smallest = 0;
    for (auto it = list.rbegin(); it != list.rend() && smallest + *it <= free_units; ++it) {
        smallest += *it;
        ++rows;
    }
    std::vector<std::uint64_t> bits(static_cast<std::size_t>(rows) * static_cast<std::size_t>(words));
    auto row = [&](int c) { return bits.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(words); };
    const auto start = Clock::now();
    row(0)[0] = 1;
    int top = 0;
    for (std::int64_t units : list) {
        if (units > free_units)
            continue;
        const int q = static_cast<int>(units / 64);
        const int r = static_cast<int>(units % 64);
        top = std::min(top + 1, rows - 1);
        for (int c = top; c >= 1; --c) {
            std::uint64_t* dst = row(c);
            const std::uint64_t* src = row(c - 1);
            for (int w = words - 1; w >= q; --w) {
                std::uint64_t moved = src[w - q] << r;
                if (r != 0 && w - q - 1 >= 0)
                    moved |= src[w - q - 1] >> (64 - r);
                dst[w] |= moved;
            }
        }
    }
    volatile std::uint64_t keep = row(rows - 1)[words - 1]; // the work is not optimised away
    (void)keep;
    return ms_since(start);
}

struct Worst {
    double first_ms = 0;
    double next_ms = 0;
    double ratio = 0; // slowest search of a list / its floor, the largest
    std::string first_what = "-";
    std::string next_what = "-";
    int lists = 0;
};

std::string what(int n, int seed)
{
    return "n=" + std::to_string(n) + " seed " + std::to_string(seed);
}

void print_table(const std::vector<std::int64_t>& formats)
{
    auto st = std::make_unique<search::SearchState>();
    std::printf("The search state takes %zu bytes, fixed; its memory of failed searches reserves %zu bytes at\n"
                "its first record and grows by doubling up to %zu.\n",
                sizeof(search::SearchState), search::kLoopSlotsFirst * search::kLoopSlotBytes,
                search::kLoopSlotsMost * search::kLoopSlotBytes);
    std::printf("Times in ms, program's setting, lists of 100, 300 and 1000 files: the slowest first proposal\n"
                "and the slowest single Next of %d after it; ratio: the slowest search of a list over the floor\n"
                "(bitset subset-sum decision over (count, sum) for that list and AL), the largest.\n\n",
                kNexts);
    std::printf("%6s  %-21s %5s | %9s %-16s | %9s %-16s | %8s\n", "AL", "family", "lists", "first", "(list)",
                "Next", "(list)", "ratio");
    double all_first_small = 0, all_next_small = 0, all_first_big = 0, all_next_big = 0;
    int stalls = 0;
    const auto bench_start = Clock::now();
    for (std::int64_t free_units : formats) {
        Worst at_al;
        for (const Family& family : kFamilies) {
            Worst worst;
            for (int n : {100, 300, 1000})
                for (int seed = 1; seed <= family.seeds; ++seed) {
                    std::mt19937 rng(static_cast<unsigned>(seed * 7919 + n * 31 + free_units));
                    const List list = family.make(rng, n, free_units);
                    if (list.back() > free_units)
                        continue;
                    const Walk w = walk(*st, list, free_units);
                    const double floor = floor_ms(list, free_units);
                    ++worst.lists;
                    stalls += w.stalled ? 1 : 0;
                    if (w.first_ms > worst.first_ms) {
                        worst.first_ms = w.first_ms;
                        worst.first_what = what(n, seed);
                    }
                    if (w.next_ms > worst.next_ms) {
                        worst.next_ms = w.next_ms;
                        worst.next_what = what(n, seed);
                    }
                    worst.ratio = std::max(worst.ratio, std::max(w.first_ms, w.next_ms) / floor);
                }
            std::printf("%6lld  %-21s %5d | %9.3f %-16s | %9.3f %-16s | %8.2f\n", static_cast<long long>(free_units),
                        family.name, worst.lists, worst.first_ms, worst.first_what.c_str(), worst.next_ms,
                        worst.next_what.c_str(), worst.ratio);
            std::fflush(stdout);
            double& first = free_units <= 2863 ? all_first_small : all_first_big;
            double& next = free_units <= 2863 ? all_next_small : all_next_big;
            first = std::max(first, worst.first_ms);
            next = std::max(next, worst.next_ms);
            at_al.lists += worst.lists;
            at_al.first_ms = std::max(at_al.first_ms, worst.first_ms);
            at_al.next_ms = std::max(at_al.next_ms, worst.next_ms);
            at_al.ratio = std::max(at_al.ratio, worst.ratio);
        }
        std::printf("%6lld  %-21s %5d | %9.3f %-16s | %9.3f %-16s | %8.2f\n\n", static_cast<long long>(free_units),
                    "all families", at_al.lists, at_al.first_ms, "", at_al.next_ms, "", at_al.ratio);
    }
    std::printf("Slowest over all families: AL <= 2863: first %.3f ms, Next %.3f ms; AL 32767: first %.3f ms, "
                "Next %.3f ms; %d walks stalled (%llu moves). Memory of failed searches at its largest: %zu bytes, "
                "%llu records given up. Bench ran %.1f s.\n",
                all_first_small, all_next_small, all_first_big, all_next_big, stalls,
                static_cast<unsigned long long>(kStallMoves), search::reserved_bytes(st->loops),
                static_cast<unsigned long long>(st->loops.evictions), ms_since(bench_start) / 1000);
}

// A list of the hunt as runs of equal sizes: "259x29 241x62 ..."; lists of
// many sizes by their family and draw alone.
std::string runs_text(const List& list)
{
    std::string text;
    int runs = 0;
    for (std::size_t j = 0; j < list.size();) {
        std::size_t end = j;
        while (end < list.size() && list[end] == list[j])
            ++end;
        text += (runs++ > 0 ? " " : "") + std::to_string(list[j]) + "x" + std::to_string(end - j);
        j = end;
    }
    return runs <= 12 ? text : std::to_string(runs) + " sizes";
}

struct Drawn {
    List list;
    std::string what;
    Entries entries;          // for the walk with root-directory entries
    std::string what_entries; // `what` with them
};

// Entries a file takes: mostly one (a short name), some 2 to 4 (a long
// one), now and then up to 21 (255 characters); free: what is left in a
// root directory of 112, 224 or 240 entries, now and then very few.
Entries draw_entries(std::mt19937& rng, std::size_t files)
{
    Entries entries{true, {}, 0};
    for (std::size_t j = 0; j < files; ++j) {
        const std::int64_t kind = pick(rng, 0, 99);
        entries.taken.push_back(static_cast<int>(kind < 70 ? 1 : kind < 97 ? pick(rng, 2, 4) : pick(rng, 5, 21)));
    }
    const int roots[] = {112, 224, 240};
    const std::int64_t room = pick(rng, 0, 9);
    const int root = roots[rng() % 3];
    entries.free = static_cast<int>(room == 0 ? pick(rng, 0, 8) : root - pick(rng, 0, room < 5 ? 0 : 100));
    return entries;
}

// List `index` of the hunt at this AL: every second one of 2 to 8 sizes in
// random numbers of copies, the others from the families in turn.
Drawn hunt_list(unsigned seed, std::int64_t free_units, int index)
{
    std::seed_seq seq{seed, static_cast<unsigned>(free_units), static_cast<unsigned>(index)};
    std::mt19937 rng(seq);
    const int sizes[] = {100, 300, 1000};
    const int n = sizes[index % 3];
    constexpr int kFamilyCount = sizeof kFamilies / sizeof kFamilies[0];
    const Family family = index % 2 == 0 ? Family{"2..8 sizes, copies", sizes_with_copies, 0}
                                         : kFamilies[(index / 2) % kFamilyCount];
    Drawn d{family.make(rng, n, free_units), "", {}, ""};
    d.what = "#" + std::to_string(index) + " " + family.name + ", n=" + std::to_string(n) + ": " + runs_text(d.list);
    std::seed_seq entries_seq{seed, static_cast<unsigned>(free_units), static_cast<unsigned>(index), 1u};
    std::mt19937 entries_rng(entries_seq);
    d.entries = draw_entries(entries_rng, d.list.size());
    const auto more = std::count_if(d.entries.taken.begin(), d.entries.taken.end(), [](int taken) { return taken > 1; });
    d.what_entries = d.what + "; " + std::to_string(d.entries.free) + " entries free, " + std::to_string(more)
                     + " files take more than one";
    return d;
}

struct Slowest {
    double ms = 0;
    double ratio = 0; // to the floor of its list
    int next_at = 0;
    std::string what = "-";

    void take(double call_ms, double floor, int at, const std::string& list)
    {
        if (call_ms <= ms)
            return;
        ms = call_ms;
        ratio = call_ms / floor;
        next_at = at;
        what = list;
    }
};

void hunt(unsigned seed, int lists, const std::vector<std::int64_t>& formats)
{
    std::printf("Hunt, seed %u: %d lists per AL (every second of 2..8 sizes with random copies, the others from\n"
                "the families), 100/300/1000 files, the first proposal and %d Next. Times in ms, the faster of\n"
                "two runs; ratio: that search over the floor of its list; first run: the slowest search of a\n"
                "first run, which also grows the memory; memory: the memory of failed searches at its largest,\n"
                "one fresh state per AL (it reserves %zu bytes at its first record and keeps every record up\n"
                "to %zu of them); entries: the same lists with random root-directory entries, the slowest first\n"
                "proposal and Next, the walks with a search over the goal (%.0f ms up to AL 2863, %.0f ms above)\n"
                "and those whose first proposal is empty for want of entries.\n\n",
                seed, lists, kNexts, search::kLoopSlotsFirst * search::kLoopSlotBytes, search::kLoopRecordsKept,
                goal_ms(2863), goal_ms(2864));
    std::printf("%6s %5s | %9s %7s | %9s %7s | %9s | %6s | %10s %9s | %9s %9s %5s %5s\n", "AL", "lists", "first",
                "ratio", "Next", "ratio", "first run", "stalls", "memory", "given up", "first e", "Next e", "over",
                "empty");
    std::vector<std::string> causes;
    const auto hunt_start = Clock::now();
    for (std::int64_t free_units : formats) {
        auto st = std::make_unique<search::SearchState>();
        Slowest first, next, first_e, next_e;
        double cold_ms = 0;
        int walked = 0;
        int stalls = 0;
        int empty = 0;
        int over_goal = 0;
        for (int index = 0; index < lists; ++index) {
            const Drawn d = hunt_list(seed, free_units, index);
            if (d.list.back() > free_units)
                continue;
            const Walk w = walk(*st, d.list, free_units);
            const double floor = floor_ms(d.list, free_units);
            ++walked;
            if (w.stalled) {
                ++stalls;
                causes.push_back("AL " + std::to_string(free_units) + " stalled: " + d.what);
            }
            first.take(w.first_ms, floor, 0, d.what);
            next.take(w.next_ms, floor, w.next_at, d.what);
            cold_ms = std::max(cold_ms, w.cold_ms);
            const Walk e = walk(*st, d.list, free_units, d.entries);
            stalls += e.stalled ? 1 : 0;
            if (e.stalled)
                causes.push_back("AL " + std::to_string(free_units) + " stalled with entries: " + d.what);
            empty += st->out_of_dir_entries ? 1 : 0; // Next keeps an empty first proposal
            over_goal += std::max(e.first_ms, e.next_ms) > goal_ms(free_units) ? 1 : 0;
            first_e.take(e.first_ms, floor, 0, d.what_entries);
            next_e.take(e.next_ms, floor, e.next_at, d.what_entries);
        }
        std::printf("%6lld %5d | %9.3f %7.2f | %9.3f %7.2f | %9.3f | %6d | %10zu %9llu | %9.3f %9.3f %5d %5d\n",
                    static_cast<long long>(free_units), walked, first.ms, first.ratio, next.ms, next.ratio, cold_ms,
                    stalls, search::reserved_bytes(st->loops), static_cast<unsigned long long>(st->loops.evictions),
                    first_e.ms, next_e.ms, over_goal, empty);
        std::fflush(stdout);
        causes.push_back("AL " + std::to_string(free_units) + " slowest first: " + first.what);
        causes.push_back("AL " + std::to_string(free_units) + " slowest Next (" + std::to_string(next.next_at)
                         + "): " + next.what);
        causes.push_back("AL " + std::to_string(free_units) + " with entries, slowest first: " + first_e.what);
        causes.push_back("AL " + std::to_string(free_units) + " with entries, slowest Next ("
                         + std::to_string(next_e.next_at) + "): " + next_e.what);
    }
    std::printf("\n");
    for (const std::string& cause : causes)
        std::printf("%s\n", cause.c_str());
    std::printf("Hunt ran %.1f s.\n", ms_since(hunt_start) / 1000);
}

// One list of the hunt, each search of its walk (with_entries: with its
// root-directory entries) with its time and steps.
void replay(unsigned seed, std::int64_t free_units, int index, bool with_entries)
{
    const Drawn d = hunt_list(seed, free_units, index);
    std::printf("AL %lld, list %s\n", static_cast<long long>(free_units),
                (with_entries ? d.what_entries : d.what).c_str());
    auto st = std::make_unique<search::SearchState>();
    load(*st, d.list, free_units, with_entries ? d.entries : Entries{});
    for (int k = 0; k <= kNexts; ++k) {
        const std::uint64_t moves = st->moves;
        const auto start = Clock::now();
        const bool message = k == 0 ? (search::first_proposal(*st), false) : search::next_proposal(*st);
        const double ms = ms_since(start);
        std::printf("%s %2d: %9.3f ms %10llu steps, %d files, %lld units%s%s\n", k == 0 ? "first" : "Next ", k, ms,
                    static_cast<unsigned long long>(st->moves - moves), st->fn, static_cast<long long>(st->s),
                    message ? " (no more collections)" : "", st->out_of_dir_entries ? " (out of entries)" : "");
    }
    std::printf("floor %.3f ms; memory of failed searches %zu bytes\n", floor_ms(d.list, free_units),
                search::reserved_bytes(st->loops));
}

std::vector<std::int64_t> numbers_from(int argc, char** argv, int first, std::vector<std::int64_t> otherwise)
{
    if (first >= argc)
        return otherwise;
    std::vector<std::int64_t> numbers;
    for (int a = first; a < argc; ++a)
        numbers.push_back(std::strtoll(argv[a], nullptr, 10));
    return numbers;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "hunt") == 0) {
        if (argc < 3) {
            std::fprintf(stderr, "usage: search_bench hunt SEED [LISTS [AL ...]]\n");
            return 2;
        }
        const auto seed = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
        const int lists = argc > 3 ? std::atoi(argv[3]) : 240;
        hunt(seed, lists, numbers_from(argc, argv, 4, {354, 713, 1423, 2371, 2847, 2863, 32767}));
        return 0;
    }
    if ((argc == 5 || (argc == 6 && std::strcmp(argv[5], "entries") == 0)) && std::strcmp(argv[1], "replay") == 0) {
        replay(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)), std::strtoll(argv[3], nullptr, 10),
               std::atoi(argv[4]), argc == 6);
        return 0;
    }
    print_table(numbers_from(argc, argv, 1, {313, 351, 315, 354, 713, 2371, 2847, 2863, 32767}));
    return 0;
}
