// How many entries the unallocated list can hold: every table of the
// search is sized from it.
#pragma once

namespace search {

constexpr int kMaxEntries = 1000;

} // namespace search
