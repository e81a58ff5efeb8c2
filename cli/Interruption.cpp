#include "cli/Interruption.h"

#include <atomic>
#include <csignal>

using kavrel::link::Cancellation;

namespace kavrel::cli {

namespace {

std::atomic<bool> interrupted{false};

void noteSignal(int)
{
    interrupted.store(true);
}

} // namespace

static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

void WatchInterruption()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = noteSignal;
        sigemptyset(&action.sa_mask);
        // The first signal is noted; the handler is then reset, so a second
        // one ends the program.
        action.sa_flags = SA_RESETHAND;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        return true;
    }();
    (void)installed;
}

Cancellation InterruptionCancellation()
{
    return Cancellation(&interrupted);
}

bool Interrupted()
{
    return interrupted.load();
}

const std::atomic<bool> *InterruptionFlag()
{
    return &interrupted;
}

} // namespace kavrel::cli
