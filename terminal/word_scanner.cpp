/*
 * Sorts the bytes of one word as they come; the state is not reset, so each word needs a new
 * scanner.
 */
#include "terminal/word_scanner.h"

namespace terminal {

bool is_line_end(int byte) { return byte == '\n' || byte == '\r'; }

bool is_white(int byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

WordScanner::Step WordScanner::feed(int byte)
{
    if (!is_started_) {
        if (is_white(byte))
            return Step::skip;
        is_started_ = true;
    }
    if (is_line_end(byte))
        return Step::end;
    // Tested before backslash and quote, so an escaped one is taken: a\"b gives take, drop, take,
    // take.
    if (is_escaped_) {
        is_escaped_ = false;
        return Step::take;
    }
    if (byte == '\\') {
        is_escaped_ = true;
        return Step::drop;
    }
    if (byte == '"') {
        is_quoted_ = !is_quoted_;
        return Step::drop;
    }
    if (is_white(byte) && !is_quoted_)
        return Step::end;
    return Step::take;
}

} // namespace terminal
