// The steps of the enumerator and of the proposal walk, taken literally one
// move at a time, with no pre-check and no memory: the reference that the
// search's proposals are compared with. Slow on purpose.
//
// With a limit of root-directory entries the walk is the same walk with
// three refusals: a count above the free entries is not tried; the
// combination that the enumerator finds for a pair counts only when its
// files' entries fit, else the pair found nothing; an equal-neighbour step
// whose file needs more entries than fit is not taken. When every pair
// down to target 0 has found nothing, the proposal is empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/search/dir_entries.h"

namespace search_test {

class LiteralWalk {
public:
    LiteralWalk(const std::vector<std::int64_t>& list, std::int64_t free_units)
        : al_(list), nalloc_(static_cast<int>(list.size())), AL_(free_units), smax_(free_units)
    {
        al_.push_back(0);
        ch_.assign(list.size() + 1, 0);
    }

    LiteralWalk(const std::vector<std::int64_t>& list, std::int64_t free_units, const DirEntries& entries)
        : LiteralWalk(list, free_units)
    {
        entries_ = entries;
    }

    void first_proposal()
    {
        smax_ = AL_;
        greedy_start();
        search();
    }

    // True when "No more collections ..." comes with it.
    bool next_proposal()
    {
        if (fn_ == 0)
            return true;
        const int last = ch_[static_cast<std::size_t>(fn_ - 1)];
        if (last + 1 < nalloc_ && at(last + 1) == at(last)) {
            if (exchange_fits(last, last + 1)) {
                ch_[static_cast<std::size_t>(fn_ - 1)] = last + 1;
                return false;
            }
            ++refusals_.exchanges; // on as if there were no equal neighbour
        }
        if (at(nalloc_ - 1) < smax_) {
            if (one_more_file())
                return false;
            // The rest of the walk found nothing that fits the entries:
            // the walk has ended.
        }
        smax_ = AL_;
        greedy_start();
        search();
        return true;
    }

    // As proposal_text(): "0,2,5=9", "!" first with the message, " out of
    // entries" behind an empty proposal that no pair's entries fitted.
    std::string text(bool message = false) const
    {
        std::string out = message ? "!" : "";
        for (int p = 0; p < fn_; ++p) {
            if (p > 0)
                out += ',';
            out += std::to_string(ch_[static_cast<std::size_t>(p)]);
        }
        return out + "=" + std::to_string(s_) + (out_of_entries_ ? " out of entries" : "");
    }

    // The enumerator alone from the driver's start: entries 0 .. fn - 1,
    // the bound at nalloc.
    int enumerate(int fn, std::int64_t target)
    {
        fn_ = fn;
        smax_ = target;
        s_ = 0;
        for (int p = 0; p < fn; ++p) {
            ch(p) = p;
            s_ += at(p);
        }
        ch(fn) = nalloc_;
        return suma(0);
    }

    std::string entries() const
    {
        std::string out;
        for (int p = 0; p < fn_; ++p) {
            if (p > 0)
                out += ',';
            out += std::to_string(ch_[static_cast<std::size_t>(p)]);
        }
        return out;
    }
    int bound() const { return ch_[static_cast<std::size_t>(fn_)]; }
    std::int64_t sum() const { return s_; }

    // How often the entries refused a count, a combination found for a
    // pair, and an equal-neighbour step.
    struct Refusals {
        int counts = 0;
        int combinations = 0;
        int exchanges = 0;
    };
    const Refusals& refusals() const { return refusals_; }

    // A walk that would take longer than this many moves is given up by
    // throwing TooLong.
    struct TooLong {};
    void limit_moves(std::uint64_t limit) { limit_ = moves_ + limit; }

private:
    std::int64_t at(int x) const { return al_[static_cast<std::size_t>(x)]; }
    int& ch(int p) { return ch_[static_cast<std::size_t>(p)]; }

    void greedy_start()
    {
        fn_ = 0;
        s_ = 0;
        while (fn_ < nalloc_) {
            s_ += at(fn_);
            ch(fn_) = fn_;
            ++fn_;
            if (s_ >= smax_)
                break;
        }
        if (s_ < smax_)
            smax_ = s_;
        ch(fn_) = nalloc_;
    }

    // False when every pair down to target 0 found nothing that fits the
    // entries: the empty proposal.
    bool search()
    {
        out_of_entries_ = false;
        for (;;) {
            if (smax_ < 0) {
                fn_ = 0;
                s_ = 0;
                smax_ = 0;
                out_of_entries_ = true;
                return false;
            }
            if (!count_tried()) {
                ++refusals_.counts;
            } else if (suma(0) == 1) {
                if (entries_fit())
                    return true;
                ++refusals_.combinations; // as if this pair had found nothing
            }
            next_round();
        }
    }

    // Every file takes an entry at least, so more files than free entries
    // never fit.
    bool count_tried() const { return !entries_.limited || fn_ <= entries_.free; }

    int entries_of(int x) const { return entries_.taken[static_cast<std::size_t>(x)]; }

    std::int64_t entries_needed() const
    {
        std::int64_t needed = 0;
        for (int p = 0; p < fn_; ++p)
            needed += entries_of(ch_[static_cast<std::size_t>(p)]);
        return needed;
    }

    bool entries_fit() const { return !entries_.limited || entries_needed() <= entries_.free; }

    // The last file of the proposal, entry `from`, exchanged for entry `to`.
    bool exchange_fits(int from, int to) const
    {
        return !entries_.limited || entries_needed() - entries_of(from) + entries_of(to) <= entries_.free;
    }

    // The next round: one file more in the combination, or, with every
    // file in, a target one unit smaller.
    void next_round()
    {
        if (fn_ < nalloc_) {
            ++fn_;
            ch(fn_) = nalloc_;
            s_ = 0;
            for (int p = 0; p < fn_; ++p) {
                ch(p) = p;
                s_ += at(p);
            }
        } else {
            --smax_;
            greedy_start();
        }
    }

    bool one_more_file()
    {
        next_round();
        return search();
    }

    void move_to(int p, int x)
    {
        s_ += at(x) - at(ch(p));
        ch(p) = x;
        if (++moves_ > limit_)
            throw TooLong{};
    }

    void close_up(int p)
    {
        for (int q = p + 1; q < fn_; ++q)
            move_to(q, ch(q - 1) + 1);
    }

    void pack(int p)
    {
        for (int q = fn_ - 1; q > p; --q)
            move_to(q, ch(q + 1) - 1);
    }

    int suma(int i)
    {
        if (i == fn_ - 1) {
            if (s_ == smax_) // A1
                return 1;
            for (int x = ch(i) + 1; x < ch(fn_); ++x) { // A2
                move_to(i, x);
                if (s_ < smax_) {
                    move_to(i, x - 1);
                    ch(fn_) = x;
                    return 0;
                }
                if (s_ == smax_)
                    return 1;
            }
            return 0; // A3
        }
        int k = fn_;
        int t = 0;
    b1:
        if (s_ > smax_)
            goto b2;
        goto b4;
    b2:
        --k;
        if (k < i)
            return 0;
    b3:
        if (ch(k) + 1 < ch(k + 1)) {
            t = ch(k);
            move_to(k, ch(k + 1) - 1);
        }
        goto b1;
    b4:
        if (k == fn_ - 1) {
            if (s_ == smax_)
                return 1;
            move_to(k, t);
            for (int x = t + 1;; ++x) {
                move_to(k, x);
                if (s_ < smax_) {
                    move_to(k, x - 1);
                    ch(fn_) = x;
                    goto b2;
                }
                if (s_ == smax_)
                    return 1;
            }
        }
        // B5
        if (s_ >= smax_)
            return 1;
        move_to(k, t + 1);
        close_up(k);
        if (s_ < smax_) {
            move_to(k, t);
            pack(k);
            goto b2;
        }
        if (suma(k + 1) == 1)
            return 1;
        pack(k);
        goto b3;
    }

    std::vector<std::int64_t> al_;
    int nalloc_;
    std::int64_t AL_;
    std::int64_t smax_;
    std::vector<int> ch_;
    int fn_ = 0;
    std::int64_t s_ = 0;
    std::uint64_t moves_ = 0;
    std::uint64_t limit_ = ~std::uint64_t{0};
    DirEntries entries_;
    bool out_of_entries_ = false;
    Refusals refusals_;
};

constexpr std::uint64_t kNoMoveLimit = ~std::uint64_t{0}; // a walk may take as long as it needs

// The literal walk as proposal texts: the first proposal, then Next up to
// and including the one with the message and `next_after_message` more,
// but at most `most_next` of them; empty when it takes more than
// `most_moves` moves. With `refusals`, the walk's refusals are added there.
inline std::vector<std::string> literal_walk(const std::vector<std::int64_t>& list, std::int64_t free_units,
    int next_after_message, int most_next, std::uint64_t most_moves, const DirEntries& entries = {},
    LiteralWalk::Refusals* refusals = nullptr)
{
    LiteralWalk walk(list, free_units, entries);
    walk.limit_moves(most_moves);
    std::vector<std::string> seen;
    try {
        walk.first_proposal();
        seen.push_back(walk.text());
        int left = -1; // Next commands still to take once the message came
        for (int step = 0; step < most_next && left != 0; ++step) {
            const bool message = walk.next_proposal();
            seen.push_back(walk.text(message));
            if (left > 0)
                --left;
            else if (message)
                left = next_after_message;
        }
    } catch (const LiteralWalk::TooLong&) {
        seen.clear();
    }
    if (refusals != nullptr && !seen.empty()) {
        refusals->counts += walk.refusals().counts;
        refusals->combinations += walk.refusals().combinations;
        refusals->exchanges += walk.refusals().exchanges;
    }
    return seen;
}

} // namespace search_test
