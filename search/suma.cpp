#include "search/suma.h"

#include "search/limits.h"

#include <algorithm>

namespace search {
namespace {

using Units = std::int64_t;

// Within one activation for positions i .. fn - 1 the positions stand in
// at most three runs on consecutive entries: the left run that it has not
// touched yet (from the entry a it started on), a middle run starting with
// position k, and a run packed against the bound. So they are held as run
// lengths, every sum comes from the prefix sums, and the moves of the
// literal steps become a few index changes each.
struct Runs {
    int left;   // positions i .. i + left - 1 on entries a ..
    int entry;  // of position k = i + left, or the bound while no position is pushed
    int middle; // positions from k on entries entry ..
    // the other fn - i - left - middle positions are packed against the bound
};

Units range(const SearchState& st, int from, int to)
{
    return st.sums[to] - st.sums[from];
}

Units sum_of(const SearchState& st, int a, int count, const Runs& r)
{
    const int bound = st.ch[st.fn];
    const int packed = count - r.left - r.middle;
    return range(st, a, a + r.left) + range(st, r.entry, r.entry + r.middle) + range(st, bound - packed, bound);
}

void write_runs(SearchState& st, int i, int a, int count, const Runs& r)
{
    const int bound = st.ch[st.fn];
    int p = i;
    for (int j = 0; j < r.left; ++j)
        st.ch[p++] = a + j;
    for (int j = 0; j < r.middle; ++j)
        st.ch[p++] = r.entry + j;
    for (int x = bound - (count - r.left - r.middle); x < bound; ++x)
        st.ch[p++] = x;
}

void write_left(SearchState& st, int i, int a, int left)
{
    for (int j = 0; j < left; ++j)
        st.ch[i + j] = a + j;
}

// The first entry in [from, to) with at most `units`, or `to`: the scans of
// A2 and B4b stop there, since the entries do not increase.
int first_at_most(const SearchState& st, int from, int to, Units units)
{
    while (from < to) {
        const int mid = from + (to - from) / 2;
        if (st.al[mid] <= units)
            to = mid;
        else
            from = mid + 1;
    }
    return from;
}

int earlier_positions(SearchState& st, int i, int a, Units target, Runs& exit);
int last_position(SearchState& st, int i, int a, Units target, Runs& exit);

// Case A: only the last position, on entry a, may change; `target` is what
// it must hold.
int last_position(SearchState& st, int i, int a, Units target, Runs& exit)
{
    ++st.moves;
    // A1
    if (st.al[a] == target) {
        st.ch[i] = a;
        return 1;
    }
    // A2, A3
    const int bound = st.ch[st.fn];
    const int x = first_at_most(st, a + 1, bound, target);
    if (x < bound && st.al[x] == target) {
        st.ch[i] = x;
        return 1;
    }
    exit = {0, x < bound ? x - 1 : (a + 1 < bound ? bound - 1 : a), 1};
    if (x < bound)
        st.ch[st.fn] = x;
    return 0;
}

// Where a position's loop left it for B2: its entry, and t.
struct LoopExit {
    int entry;
    int t;
};

// The round of t has just failed, leaving the bound, and the push after it
// stayed below the target. A round whose entry t + 1 has as many units as
// t then calls the same sub-search one entry further right, against the
// same bound, and fails the same way without lowering it, so its push
// stays below too (the differential tests hold this against the literal
// steps); such rounds are passed over as long as B5b goes on to the call
// and the push still finds a gap. Returns the t of the next round to take.
int skip_equal_rounds(const SearchState& st, int t, Units target, int behind, int packed_from)
{
    // Rounds t' = t, t + 1, ..., last are passed over: al[t' + 1] == al[t'],
    // a gap after the call (t' + 2 < packed_from), and closed up from
    // t' + 1 at least the target.
    int last = std::min(st.run_end[t] - 2, packed_from - 3);
    if (last < t || range(st, t + 1, t + 1 + behind) < target)
        return t;
    int low = t; // passed over
    while (low < last) {
        const int mid = low + (last - low + 1) / 2;
        if (range(st, mid + 1, mid + 1 + behind) >= target)
            low = mid;
        else
            last = mid - 1;
    }
    return low + 1;
}

// Stores the rounds of a loop, chain[from .. chain_top), as it leaves with
// position k on `entry` and t as `t_out` from round `end_t`, which began
// with `end_bound`. A round holds up to the next round's t (or end_t) when
// it left the bound as it found it: the rounds passed over between them
// then went as it went. A round that lowered the bound holds for its own t
// only, since one further right with the higher bound can find what it
// did not. Values counted from t stay so for the round that left itself;
// the others are fixed.
void remember_rounds(SearchState& st, int from, Units target, int behind, int end_t, int end_bound,
                     LoopValue entry, LoopValue t_out)
{
    const int bound_left = st.ch[st.fn];
    for (int c = from; c < st.chain_top; ++c) {
        const int t = st.chain[c].t;
        const bool is_last = c + 1 == st.chain_top;
        const bool left_in_it = is_last && t == end_t;
        const int next_t = is_last ? end_t : st.chain[c + 1].t;
        const int next_bound = is_last ? end_bound : st.chain[c + 1].bound;
        const LoopRecord record{t, next_bound == st.chain[c].bound ? next_t : t, bound_left,
                                left_in_it ? entry : LoopValue{entry.at(end_t), false},
                                left_in_it ? t_out : LoopValue{t_out.at(end_t), false}};
        remember(st.loops, {st.run_start[t + 1], st.chain[c].bound, target, behind}, record);
    }
}

// The loop of position k from B5b on: it depends only on t, the bound, the
// target left for positions k .. fn - 1 and their count, and leaves to B2
// in one of two ways (B5c, or a push after B5e that stays above the
// target) with position k on exit.entry, t as exit.t and the later
// positions packed against the bound. Every round of the loop starts a
// loop of its own with the same outcome, so each is stored when it ends.
int position_loop(SearchState& st, int k, int t, Units target, int behind, LoopExit& exit)
{
    const int fn = st.fn;
    const int chain_from = st.chain_top;
    bool has_every_round = true; // in the chain, so that the loop may be stored
    auto leave = [&](LoopValue entry, LoopValue t_out, int end_t, int end_bound) {
        if (!st.every_round && has_every_round)
            remember_rounds(st, chain_from, target, behind, end_t, end_bound, entry, t_out);
        st.chain_top = chain_from;
        exit = {entry.at(end_t), t_out.at(end_t)};
        return 0;
    };
    for (;;) {
        if (step_and_must_stop(st)) {
            st.chain_top = chain_from;
            return 0;
        }
        // B5b: position k on entry t + 1, the later ones closed up.
        if (range(st, t + 1, t + 1 + behind) < target)
            return leave({t, false}, {t, false}, t, st.ch[fn]); // B5c: back to t, the later positions packed
        const int bound = st.ch[fn];
        LoopRecord hit{};
        if (!st.every_round && recall(st.loops, {st.run_start[t + 1], bound, target, behind}, t, hit)) {
            st.ch[fn] = hit.bound_left;
            return leave({hit.entry.at(t), false}, {hit.t_out.at(t), false}, t, bound);
        }
        if (st.chain_top < kChainKeys)
            st.chain[st.chain_top++] = {t, bound};
        else
            has_every_round = false;
        // B5d
        Runs inner{};
        const Units inner_target = target - st.al[t + 1];
        const int found = behind - 1 == 1 ? last_position(st, k + 1, t + 2, inner_target, inner)
                                          : earlier_positions(st, k + 1, t + 2, inner_target, inner);
        if (found == 1) {
            st.ch[k] = t + 1;
            st.chain_top = chain_from;
            return 1;
        }
        if (st.stopped) {
            st.chain_top = chain_from;
            return 0;
        }
        // B5e: packed against the bound the call left, then B3 with the
        // same k.
        const int packed_from = st.ch[fn] - (behind - 1);
        const bool has_gap = t + 2 < packed_from;
        const int entry = has_gap ? packed_from - 1 : t + 1;
        const Units s = st.al[entry] + range(st, packed_from, st.ch[fn]);
        if (s > target) { // B1, then B2
            if (has_gap)
                return leave({entry, false}, {1, true}, t, bound);
            return leave({1, true}, {0, true}, t, bound);
        }
        if (s == target) { // landing on k again: B5a
            st.ch[k] = entry;
            for (int q = k + 1, x = packed_from; q < fn; ++q, ++x)
                st.ch[q] = x;
            st.chain_top = chain_from;
            return 1;
        }
        t = has_gap ? t + 1 : t;
        if (!st.every_round)
            t = skip_equal_rounds(st, t, target, behind, packed_from);
    }
}

// Landings of one activation, each on the position left of the last with
// t one lower and the bound unchanged, from t = hi down to t = lo.
struct Descent {
    int hi;
    int lo;
    int bound;
    // The memory's descent for this line and bound when this one began,
    // none when known_lo == known_hi: only this activation stores on its
    // line while it runs.
    int known_lo;
    int known_hi;
};

// What all landings after a push of the activation from entry a share.
DescentKey line_of(const SearchState& st, int a, int count, Units target, int bound)
{
    return {bound, a + count, target + st.sums[a]};
}

// A landing on position k at t = a + (k - i), its loop still to come:
// extends the descent or starts another, and returns the landing to go on
// from: t, or the lowest one down to a that the memory of descents says
// this one leads to.
int descend(SearchState& st, int a, int count, Units target, int t, Descent& d)
{
    const int bound = st.ch[st.fn];
    if (t + 1 == d.lo && bound == d.bound) {
        d.lo = t;
    } else {
        if (d.hi > d.lo)
            remember_descent(st.loops, line_of(st, a, count, target, d.bound), d.lo, d.hi);
        d = {t, t, bound, 0, 0}; // nothing known unless the memory recalls it
        recall_descent(st.loops, line_of(st, a, count, target, bound), d.known_lo, d.known_hi);
    }
    if (d.known_lo < t && t <= d.known_hi)
        d.lo = std::max(d.known_lo, a);
    return d.lo;
}

int activation(SearchState& st, int i, int a, Units target, Runs& exit, Descent& descent);

// Case B for positions i .. fn - 1 (at least two) on entries a, a + 1, ...;
// `target` is what they must add up to. On 0, `exit` is the arrangement
// the literal steps end on.
int earlier_positions(SearchState& st, int i, int a, Units target, Runs& exit)
{
    Descent descent{-1, -1, -1, 0, 0};
    const int found = activation(st, i, a, target, exit, descent);
    if (!st.stopped && !st.every_round && descent.hi > descent.lo)
        remember_descent(st.loops, line_of(st, a, st.fn - i, target, descent.bound), descent.lo, descent.hi);
    return found;
}

// The steps of case B; `descent` holds the latest landings in a row.
int activation(SearchState& st, int i, int a, Units target, Runs& exit, Descent& descent)
{
    const int fn = st.fn;
    const int count = fn - i;
    Runs r{count, st.ch[fn], 0};
    Units s = range(st, a, a + count);
    Units left_sum = s;
    int t = 0;
    // B1 on the starting arrangement: B5a takes an exact sum.
    if (s <= target) {
        if (s == target)
            write_left(st, i, a, count);
        else
            exit = r;
        return s == target ? 1 : 0;
    }
    for (;;) {
        // B2, B3: step left, pushing each position against its right-hand
        // neighbour, until the sum comes down to the target or below. The
        // sum falls with every push, so the landing is found by bisection.
        if (r.left == 0 || step_and_must_stop(st)) {
            exit = r;
            return 0;
        }
        if (a + r.left < r.entry) { // a gap: every position to the left gets pushed
            const Units rest = s - left_sum;
            auto pushed_to = [&](int left) {
                return range(st, a, a + left) + range(st, r.entry - (r.left - left), r.entry) + rest;
            };
            if (pushed_to(0) > target) {
                exit = {0, r.entry - r.left, r.middle + r.left};
                return 0;
            }
            int low = 0; // pushed_to(low) <= target
            int high = r.left - 1;
            while (low < high) {
                const int mid = low + (high - low + 1) / 2;
                if (pushed_to(mid) <= target)
                    low = mid;
                else
                    high = mid - 1;
            }
            t = a + low;
            s = pushed_to(low);
            r = {low, r.entry - (r.left - low), r.middle + (r.left - low)};
        } else { // no gap: nothing moves, t stays, and the sum decides at once
            if (s > target) {
                exit = {0, a, r.left + r.middle};
                return 0;
            }
            r = {r.left - 1, r.entry - 1, r.middle + 1};
        }
        left_sum = range(st, a, a + r.left);

        // Landings on position k until one goes back to B2.
        for (;;) {
            ++st.moves;
            int k = i + r.left;
            if (k == fn - 1) {
                // B4: only after the push of the last position, which left
                // the sum below the target on the entry before the bound.
                if (s == target) {
                    write_runs(st, i, a, count, r);
                    return 1;
                }
                const Units need = target - left_sum;
                const int x = first_at_most(st, t + 1, st.ch[fn], need);
                if (st.al[x] == need) {
                    write_left(st, i, a, r.left);
                    st.ch[k] = x;
                    return 1;
                }
                st.ch[fn] = x;
                r = {r.left, x - 1, 1};
                s = left_sum + st.al[x - 1];
                break;
            }
            // B5a
            if (s >= target) {
                write_runs(st, i, a, count, r);
                return 1;
            }
            if (t == a + r.left && !st.every_round) {
                const int from = descend(st, a, count, target, t, descent);
                if (from < t) { // every landing between found nothing: on from there
                    t = from;
                    r = {from - a, from + 1, 1};
                    k = i + r.left;
                    left_sum = range(st, a, from);
                }
            }
            // B5b .. B5e for position k, until it goes back to B2.
            LoopExit left_at{};
            const int found = position_loop(st, k, t, target - left_sum, count - r.left, left_at);
            if (found == 1) {
                write_left(st, i, a, r.left);
                return 1;
            }
            if (st.stopped) {
                exit = r;
                return 0;
            }
            r = {r.left, left_at.entry, 1};
            t = left_at.t;
            s = sum_of(st, a, count, r);
            break;
        }
    }
}

void prepare_sums(SearchState& st)
{
    if (st.sums_ready)
        return;
    st.sums[0] = 0;
    for (int x = 0; x <= st.nalloc; ++x)
        st.sums[x + 1] = st.sums[x] + st.al[x];
    st.run_end[st.nalloc] = st.nalloc + 1;
    for (int x = st.nalloc - 1; x >= 0; --x)
        st.run_end[x] = st.al[x + 1] == st.al[x] ? st.run_end[x + 1] : x + 1;
    st.run_start[0] = 0;
    for (int x = 1; x <= st.nalloc; ++x)
        st.run_start[x] = st.al[x - 1] == st.al[x] ? st.run_start[x - 1] : x;
    st.sums_ready = true;
}

} // namespace

void forget_list(SearchState& st)
{
    st.sums_ready = false;
    forget_failed_searches(st);
}

void forget_failed_searches(SearchState& st)
{
    forget_all(st.loops);
}

int suma_from_start(SearchState& st)
{
    prepare_sums(st);
    st.ch[st.fn] = st.nalloc;
    st.s = st.sums[st.fn];
    if (st.fn == 0) // B1, then B2 or B5a
        return st.s == st.smax ? 1 : 0;
    Runs exit{};
    const int found = st.fn == 1 ? last_position(st, 0, 0, st.smax, exit) : earlier_positions(st, 0, 0, st.smax, exit);
    if (found == 1)
        st.s = st.smax;
    return found;
}

std::int64_t largest_entries_sum(SearchState& st, int count)
{
    prepare_sums(st);
    return st.sums[count];
}

int suma(SearchState& st, int i)
{
    if (st.fn == 0) // B1, then B2 or B5a
        return st.s == st.smax ? 1 : 0;
    prepare_sums(st);
    const int a = st.ch[i];
    const int count = st.fn - i;
    const Units before = st.s - range(st, a, a + count);
    Runs exit{};
    const int found = count == 1 ? last_position(st, i, a, st.smax - before, exit)
                                 : earlier_positions(st, i, a, st.smax - before, exit);
    if (found == 1) {
        st.s = st.smax;
        return 1;
    }
    write_runs(st, i, a, count, exit);
    st.s = before + sum_of(st, a, count, exit);
    return 0;
}

} // namespace search
