// Where a file of the table was selected from.
#pragma once

#include <cstddef>

#include "model/run_state.h"

namespace model {

// The directory of file i's specification, paths[sourcePa[i]], up to and
// including its last '/', then the stored name f_name[i]. False when the
// result does not fit in out_size - 1 bytes.
bool source_path(const model::RunState& rs, int i, char* out, std::size_t out_size);

} // namespace model
