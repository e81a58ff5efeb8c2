#pragma once

// The program's exit statuses, as scripts see them.
enum ExitStatus : int {
    ExitDone = 0,
    ExitRefused = 1, // the card or the reader refused, or something is unknown
    ExitUsage = 2,   // a wrong argument or a file that cannot be read or written
    ExitPort = 3,    // the port did not open
};
