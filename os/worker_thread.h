// A thread of the program's own work beside the main one (the hashing of a
// copy). It takes none of the signals the program handles but the faults:
// an ending signal runs its handler in the main thread, while a fault in the
// worker still restores the terminal before it ends the program.
#pragma once

#include <thread>

namespace os {

// Runs body(context) in a new thread; a thread that is not joinable when
// none could be started.
std::thread start_worker_thread(void (*body)(void*), void* context);

} // namespace os
