// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Threads.h"

#include <csignal>
#include <pthread.h>

namespace platform {

std::thread startThread(std::function<void()> run)
{
    // A new thread takes the mask of the one that makes it.
    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    for (const int synchronous : {SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        ::sigdelset(&all, synchronous);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread started(std::move(run));
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

} // namespace platform
