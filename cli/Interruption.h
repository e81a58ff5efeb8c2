#pragma once

#include "link/Cancellation.h"

namespace kavrel::cli {

// SIGINT and SIGTERM, once a command starts on the reader, end any wait on
// the line within a few milliseconds (the link's cancellation) and stop a run
// before its next request, so it can still report and save what it did. The
// first signal is taken; a second one ends the program as usual.
void WatchInterruption();

// The cancellation the reader's link watches; requested after the first signal.
link::Cancellation InterruptionCancellation();
bool Interrupted();

} // namespace kavrel::cli
