// Marks in a test's expected text filled with what only the run knows.
#pragma once

#include <string>

namespace testing_support {

// Each `mark` in `text` replaced by `value`, left to right; a value that
// holds the mark is not searched again.
inline void replace_all(std::string& text, const std::string& mark, const std::string& value)
{
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
}

} // namespace testing_support
