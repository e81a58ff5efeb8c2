#pragma once

#include "config/Namespace.h"

namespace kavrel::config {

// The exit statuses of the three programs, as scripts see them.
enum ExitStatus : int {
    ExitDone = 0,
    // The card or the reader refused, something stayed unknown, or the
    // emulator could not serve (its card file, its pseudo-terminal).
    ExitRefused = 1,
    ExitUsage = 2, // a wrong argument or a file that cannot be read or written
    ExitPort = 3,  // the port did not open
    ExitStore = 4, // the records store cannot be opened, read or written
};

} // namespace kavrel::config
