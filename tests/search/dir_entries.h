// The root-directory entries of a test's list, as the literal walk and the
// search's state both take them.
#pragma once

#include <vector>

namespace search_test {

struct DirEntries {
    bool limited = false;   // false: no limit
    std::vector<int> taken; // per entry of the list
    int free = 0;
};

} // namespace search_test
