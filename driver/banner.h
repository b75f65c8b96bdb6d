// The start-up banner: a cleared screen and the framed title on rows 17-19.
#pragma once

namespace driver {

void greetings();

} // namespace driver
