// Turns the bytes a terminal sends for keys into PC key codes: a plain key
// as its byte (127 as Backspace 8), an extended key as 0 then its scan code.
// Pure: the reader feeds bytes and tells when none came in time.
#pragma once

namespace terminal {

// How long a byte 27 waits for the rest of a sequence before it counts as
// a lone Escape; every later byte of a sequence gets the same time.
constexpr int kEscapeTimeoutMs = 50;

class KeyDecoder {
public:
    void feed(unsigned char byte);
    // No byte came within kEscapeTimeoutMs: a lone Escape is delivered, an
    // unfinished sequence dropped.
    void feed_timeout();

    // True while a sequence is unfinished: the next byte is waited for
    // kEscapeTimeoutMs only, and feed_timeout called when none came.
    bool is_in_sequence() const { return state_ != State::ground; }

    bool has_key() const { return key_count_ > 0; }
    int take_key(); // the oldest key not yet taken; only when has_key()
    void drop_keys(); // forgets keys not yet taken (a pending scan code)
    void reset();

private:
    enum class State { ground, escape, csi, linux_fkey, ss3 };

    void feed_ground(unsigned char byte);
    void end_csi(unsigned char final_byte);
    void end_ss3(unsigned char final_byte);
    void deliver_extended(int scan_code);
    void drop_sequence();
    void push_key(int code);

    State state_ = State::ground;
    bool is_modified_ = false; // ESC ESC: whatever follows is dropped
    char params_[8] = {};      // CSI parameter bytes
    int param_count_ = 0;
    bool is_unknown_ = false;  // too many parameters, or intermediates

    static constexpr int kKeyCapacity = 8;
    int keys_[kKeyCapacity] = {};
    int key_first_ = 0;
    int key_count_ = 0;
};

} // namespace terminal
