// Lines and words typed at the console: cgets as the PC has it, and the
// program's own line editor under the word reader of the source
// specifications.
#pragma once

#include <cstddef>

namespace terminal {

// buf[0] holds the most characters + 1 (81); buf[1] receives the count, the
// text follows from buf[2] with a NUL behind it. Returns buf + 2.
char* cgets(char* buf);
// Blanks character `index` of the line the last cgets read, where it stands
// now (wrapped or scrolled), and leaves the cursor there.
void blank_typed(std::size_t index);

// One word of the source specifications, leading white space skipped,
// written as terminal/word_scanner says (a backslash or double quotes for
// white space in it); the rest of the line stays for the next read.
// `too_long` when the word did not fit in buf_size - 1 bytes (buf then holds
// what fit). From a stream, a plain log shows the word as it was typed.
enum class WordRead { ok, too_long };
WordRead read_word(char* buf, std::size_t buf_size);

} // namespace terminal
