// How a word of the source specifications is written: white space ends it;
// a backslash makes the next byte part of it, whatever that byte is; double
// quotes hold white space ("my files/*"). Neither reaches past a line's end,
// which always ends the word. Pure.
#pragma once

namespace terminal {

bool is_white(int byte);
// A line feed or a carriage return: the end of a typed line.
bool is_line_end(int byte);

class WordScanner {
public:
    enum class Step {
        skip, // white space before the word
        take, // the byte is part of the word
        drop, // a quote or a backslash: written, but not part of the word
        end,  // the byte ends the word, and is taken with it
    };

    // What the next byte typed does to the word.
    Step feed(int byte);

private:
    bool is_started_ = false;
    bool is_quoted_ = false;
    bool is_escaped_ = false;
};

} // namespace terminal
