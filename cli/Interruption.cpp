#include "cli/Interruption.h"

#include "cli/Namespace.h"

#include <csignal>

namespace kavrel::cli {

namespace {

std::atomic<bool> interrupted{false};
struct sigaction previousInt {};
struct sigaction previousTerm {};

void noteSignal(int)
{
    interrupted.store(true);
}

} // namespace

static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

Interruption::Interruption()
{
    interrupted.store(false);
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // The first signal is noted; the handler is then reset, so a second one
    // ends the program.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
}

Interruption::~Interruption()
{
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
}

const std::atomic<bool> *Interruption::flag() const
{
    return &interrupted;
}

bool Interruption::happened() const
{
    return interrupted.load();
}

} // namespace kavrel::cli
