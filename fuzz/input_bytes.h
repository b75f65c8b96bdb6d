// A harness's input read as operations: a byte at a time, 0 once it is
// used up, and short texts taken from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

class InputBytes {
public:
    InputBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) { }
    bool empty() const { return at_ == size_; }
    int next() { return at_ < size_ ? data_[at_++] : 0; }
    // A text of up to `most` bytes, its length in the byte before it; a NUL
    // byte stands as '0', so the text ends where its length says.
    std::string text(std::size_t most)
    {
        std::string t;
        const std::size_t length = static_cast<std::size_t>(next()) % (most + 1);
        while (t.size() < length && !empty()) {
            const int c = next();
            t += static_cast<char>(c == 0 ? '0' : c);
        }
        return t;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace fuzz
