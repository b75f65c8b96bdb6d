#include "terminal/key_decoder.h"

namespace terminal {

namespace {

constexpr unsigned char kEsc = 27;

struct LetterKey {
    unsigned char final_byte;
    int scan_code;
};

// Final letters that stand alone after ESC [ or ESC O.
constexpr LetterKey kCursorLetters[] = {
    {'A', 72}, {'B', 80}, {'C', 77}, {'D', 75}, {'H', 71}, {'F', 79},
};

// F1..F4 after ESC O only.
constexpr LetterKey kSs3Letters[] = {
    {'P', 59}, {'Q', 60}, {'R', 61}, {'S', 62},
};

// The Linux console's F1..F5, ESC [ [ A..E.
constexpr LetterKey kLinuxLetters[] = {
    {'A', 59}, {'B', 60}, {'C', 61}, {'D', 62}, {'E', 63},
};

struct TildeKey {
    int number;
    int scan_code;
};

// ESC [ number ~
constexpr TildeKey kTildeKeys[] = {
    {1, 71},  {7, 71},  {4, 79},  {8, 79},  {2, 82},  {3, 83},  {5, 73},
    {6, 81},  {11, 59}, {12, 60}, {13, 61}, {14, 62}, {15, 63}, {17, 64},
    {18, 65}, {19, 66}, {20, 67}, {21, 68}, {23, 133}, {24, 134},
};

template <typename Table>
int find_letter(const Table& table, unsigned char final_byte)
{
    for (const LetterKey& key : table) {
        if (key.final_byte == final_byte) {
            return key.scan_code;
        }
    }
    return 0;
}

bool is_param_byte(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate_byte(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool is_final_byte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

} // namespace

void KeyDecoder::feed(unsigned char byte)
{
    switch (state_) {
    case State::ground:
        feed_ground(byte);
        return;
    case State::escape:
        if (byte == '[') {
            state_ = State::csi;
        } else if (byte == 'O') {
            state_ = State::ss3;
        } else if (byte == kEsc) {
            // Meta as an ESC prefix: the key behind it is a modified one.
            is_modified_ = true;
        } else {
            drop_sequence(); // Alt+key
        }
        return;
    case State::csi:
        if (param_count_ == 0 && !is_unknown_ && byte == '[') {
            state_ = State::linux_fkey;
        } else if (is_param_byte(byte)) {
            if (param_count_ < static_cast<int>(sizeof params_)) {
                params_[param_count_++] = static_cast<char>(byte);
            } else {
                is_unknown_ = true;
            }
        } else if (is_intermediate_byte(byte)) {
            is_unknown_ = true;
        } else if (is_final_byte(byte)) {
            end_csi(byte);
        } else {
            // Cannot belong to a sequence: the sequence so far goes, the
            // byte is a key of its own.
            drop_sequence();
            feed_ground(byte);
        }
        return;
    case State::linux_fkey:
        if (is_final_byte(byte)) {
            int scan = find_letter(kLinuxLetters, byte);
            if (scan != 0) {
                deliver_extended(scan);
            } else {
                drop_sequence();
            }
        } else {
            drop_sequence();
            feed_ground(byte);
        }
        return;
    case State::ss3:
        if (is_param_byte(byte)) {
            is_unknown_ = true; // a modifier
        } else if (is_final_byte(byte)) {
            end_ss3(byte);
        } else {
            drop_sequence();
            feed_ground(byte);
        }
        return;
    }
}

void KeyDecoder::feed_timeout()
{
    if (state_ == State::escape && !is_modified_) {
        state_ = State::ground;
        push_key(kEsc);
    } else if (state_ != State::ground) {
        drop_sequence();
    }
}

int KeyDecoder::take_key()
{
    int code = keys_[key_first_];
    key_first_ = (key_first_ + 1) % kKeyCapacity;
    --key_count_;
    return code;
}

void KeyDecoder::drop_keys()
{
    key_first_ = 0;
    key_count_ = 0;
}

void KeyDecoder::reset()
{
    drop_keys();
    drop_sequence();
}

void KeyDecoder::feed_ground(unsigned char byte)
{
    if (byte == kEsc) {
        state_ = State::escape;
    } else if (byte == 127) {
        push_key(8);
    } else if (byte == 0) {
        deliver_extended(3); // Ctrl-@, as the PC keyboard gives it
    } else {
        push_key(byte);
    }
}

void KeyDecoder::end_csi(unsigned char final_byte)
{
    int scan = 0;
    if (!is_unknown_ && param_count_ == 0) {
        scan = find_letter(kCursorLetters, final_byte);
    } else if (!is_unknown_ && final_byte == '~') {
        int number = 0;
        bool is_number = true;
        for (int i = 0; i < param_count_; ++i) {
            char c = params_[i];
            if (c < '0' || c > '9') {
                is_number = false; // ';' of a modifier, or a private marker
                break;
            }
            number = number * 10 + (c - '0');
        }
        if (is_number) {
            for (const TildeKey& key : kTildeKeys) {
                if (key.number == number) {
                    scan = key.scan_code;
                }
            }
        }
    }
    if (scan != 0) {
        deliver_extended(scan);
    } else {
        drop_sequence();
    }
}

void KeyDecoder::end_ss3(unsigned char final_byte)
{
    int scan = 0;
    if (!is_unknown_) {
        scan = find_letter(kCursorLetters, final_byte);
        if (scan == 0) {
            scan = find_letter(kSs3Letters, final_byte);
        }
    }
    if (scan != 0) {
        deliver_extended(scan);
    } else {
        drop_sequence();
    }
}

void KeyDecoder::deliver_extended(int scan_code)
{
    bool is_dropped = is_modified_;
    drop_sequence();
    if (!is_dropped) {
        push_key(0);
        push_key(scan_code);
    }
}

void KeyDecoder::drop_sequence()
{
    state_ = State::ground;
    is_modified_ = false;
    param_count_ = 0;
    is_unknown_ = false;
}

void KeyDecoder::push_key(int code)
{
    if (key_count_ == kKeyCapacity) {
        return; // the reader takes keys after every byte; cannot fill
    }
    keys_[(key_first_ + key_count_) % kKeyCapacity] = code;
    ++key_count_;
}

} // namespace terminal
