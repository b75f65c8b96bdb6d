#include "os/worker_thread.h"

#include <csignal>
#include <system_error>

#include <pthread.h>

#include "os/signals.h"

namespace os {

std::thread start_worker_thread(void (*body)(void*), void* context)
{
    sigset_t blocked;
    sigfillset(&blocked);
    // A fault is delivered to the thread that made it, blocked or not:
    // blocked, it would end the program without its handler.
    for (int sig : kFaultSignals)
        sigdelset(&blocked, sig);
    sigset_t before;
    if (pthread_sigmask(SIG_BLOCK, &blocked, &before) != 0)
        return std::thread();
    // The new thread inherits the mask in force when it is made.
    std::thread worker;
    try {
        worker = std::thread(body, context);
    } catch (const std::system_error&) {
        worker = std::thread();
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return worker;
}

} // namespace os
