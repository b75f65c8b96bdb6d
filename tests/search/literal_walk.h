// The steps of the enumerator and of the proposal walk, taken literally one
// move at a time, with no pre-check and no memory: the reference that the
// search's proposals are compared with. Slow on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace search_test {

class LiteralWalk {
public:
    LiteralWalk(const std::vector<std::int64_t>& list, std::int64_t free_units)
        : al_(list), nalloc_(static_cast<int>(list.size())), AL_(free_units), smax_(free_units)
    {
        al_.push_back(0);
        ch_.assign(list.size() + 1, 0);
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
            ch_[static_cast<std::size_t>(fn_ - 1)] = last + 1;
            return false;
        }
        if (at(nalloc_ - 1) < smax_) {
            one_more_file();
            return false;
        }
        smax_ = AL_;
        greedy_start();
        search();
        return true;
    }

    // As proposal_text(): "0,2,5=9", "!" first with the message.
    std::string text(bool message = false) const
    {
        std::string out = message ? "!" : "";
        for (int p = 0; p < fn_; ++p) {
            if (p > 0)
                out += ',';
            out += std::to_string(ch_[static_cast<std::size_t>(p)]);
        }
        return out + "=" + std::to_string(s_);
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

    void search()
    {
        while (suma(0) != 1)
            next_round();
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

    void one_more_file()
    {
        next_round();
        search();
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
};

constexpr std::uint64_t kNoMoveLimit = ~std::uint64_t{0}; // a walk may take as long as it needs

// The literal walk as proposal texts: the first proposal, then Next up to
// and including the one with the message and `next_after_message` more,
// but at most `most_next` of them; empty when it takes more than
// `most_moves` moves.
inline std::vector<std::string> literal_walk(const std::vector<std::int64_t>& list, std::int64_t free_units,
    int next_after_message, int most_next, std::uint64_t most_moves)
{
    LiteralWalk walk(list, free_units);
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
    return seen;
}

} // namespace search_test
