#include "search/suma.h"

#include "search/limits.h"

namespace search {
namespace {

// Every change of the combination is one of these three moves; each keeps
// s equal to the sum by the difference of two entries.
void move_to(SearchState& st, int p, int x)
{
    st.s += st.al[x] - st.al[st.ch[p]];
    st.ch[p] = x;
    ++st.moves;
}

// The later positions on the entries right after position p: their largest
// sum behind it.
void close_up(SearchState& st, int p)
{
    for (int q = p + 1; q < st.fn; ++q)
        move_to(st, q, st.ch[q - 1] + 1);
}

// The later positions on the last entries before the bound: their smallest
// sum below it.
void pack(SearchState& st, int p)
{
    for (int q = st.fn - 1; q > p; --q)
        move_to(st, q, st.ch[q + 1] - 1);
}

// The move count is looked at once per step left and per scanned entry;
// the driver may have suma give up there (budget, pre-check).
bool must_stop(SearchState& st)
{
    if (st.stopped)
        return true;
    if (st.move_stop == 0 || st.moves < st.move_stop)
        return false;
    st.stopped = !at_move_stop(st);
    return st.stopped;
}

// Case A: only the last position may change.
int last_position(SearchState& st, int i)
{
    // A1
    if (st.s == st.smax)
        return 1;
    // A2: the entries do not increase, so the first one at or below the
    // target decides; falling below it lowers the bound for good.
    for (int x = st.ch[i] + 1; x < st.ch[st.fn]; ++x) {
        move_to(st, i, x);
        if (st.s < st.smax) {
            move_to(st, i, x - 1);
            st.ch[st.fn] = x;
            return 0;
        }
        if (st.s == st.smax)
            return 1;
        if (must_stop(st))
            return 0;
    }
    // A3
    return 0;
}

enum class Step { b1, b2, b3, b4, b5 };

// Case B: positions i .. fn - 1 with i < fn - 1. k starts at fn (nothing
// pushed yet); t is set only by a push and survives a push with no gap.
int earlier_positions(SearchState& st, int i)
{
    const int fn = st.fn;
    int k = fn;
    int t = 0;
    Step step = Step::b1;
    for (;;) {
        switch (step) {
        case Step::b1: // test
            step = st.s > st.smax ? Step::b2 : Step::b4;
            break;

        case Step::b2: // step left
            --k;
            if (k < i || must_stop(st))
                return 0;
            step = Step::b3;
            break;

        case Step::b3: // push against the right-hand neighbour
            if (st.ch[k] + 1 < st.ch[k + 1]) {
                t = st.ch[k];
                move_to(st, k, st.ch[k + 1] - 1);
            }
            step = Step::b1;
            break;

        case Step::b4: // landing on the last position
            if (k != fn - 1) {
                step = Step::b5;
                break;
            }
            // a
            if (st.s == st.smax)
                return 1;
            // b: the push left the sum below the target on entry
            // ch[fn] - 1, so the scan stops there at the latest.
            move_to(st, k, t);
            for (int x = t + 1;; ++x) {
                move_to(st, k, x);
                if (st.s < st.smax) {
                    move_to(st, k, x - 1);
                    st.ch[fn] = x;
                    break;
                }
                if (st.s == st.smax)
                    return 1;
            }
            step = Step::b2; // no test of the sum first
            break;

        case Step::b5: // landing on an earlier position, or no push at all
            // a
            if (st.s >= st.smax)
                return 1;
            // b
            move_to(st, k, t + 1);
            close_up(st, k);
            // c
            if (st.s < st.smax) {
                move_to(st, k, t);
                pack(st, k);
                step = Step::b2; // no test of the sum first
                break;
            }
            // d
            if (suma(st, k + 1) == 1)
                return 1;
            if (must_stop(st))
                return 0;
            // e: against the bound the call may have lowered; k stays on
            // entry t + 1 and is pushed again.
            pack(st, k);
            step = Step::b3;
            break;
        }
    }
}

} // namespace

int suma(SearchState& st, int i)
{
    if (i == st.fn - 1)
        return last_position(st, i);
    return earlier_positions(st, i);
}

} // namespace search
