#pragma once

#include "link/Cancellation.h"

#include <atomic>

namespace kavrel::cli {

// SIGINT and SIGTERM, once a command starts on the reader or the records
// store, end any wait on the line within a few milliseconds (the link's
// cancellation) and any wait on the store within a moment, and stop a run
// before its next request, so it can still report and save what it did. The
// first signal is taken; a second one ends the program as usual.
void WatchInterruption();

// The cancellation the reader's link watches; requested after the first signal.
link::Cancellation InterruptionCancellation();
bool Interrupted();
// The flag itself, for the waits that are not the link's (the records store's).
const std::atomic<bool> *InterruptionFlag();

} // namespace kavrel::cli
