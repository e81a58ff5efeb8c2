#pragma once

#include "result/Failure.h"
#include "result/Result.h"

namespace kavrel::result {

// The exit statuses of the three programs, as scripts see them.
enum ExitStatus : int {
    ExitDone = 0,
    // The card or the reader refused, something stayed unknown or undone, a
    // run stopped, or the emulator could not serve.
    ExitRefused = 1,
    ExitUsage = 2, // a wrong argument or a file that cannot be read or written
    ExitPort = 3,  // the port did not open
    ExitStore = 4, // the records store cannot be opened, read or written
    // selftest only: SIGINT or SIGTERM came while a step ran, so the unit
    // has no verdict (128 + SIGINT, as a shell reports a program that Ctrl+C
    // ended). Other commands keep their own statuses on a signal.
    ExitInterrupted = 130,
};

// The status of a run that ended with a failure of this kind.
constexpr ExitStatus ExitStatusOf(FailureKind kind)
{
    switch (kind) {
    case FailureKind::Input:
    case FailureKind::File:
        return ExitUsage;
    case FailureKind::Port:
        return ExitPort;
    case FailureKind::Store:
        return ExitStore;
    case FailureKind::TestInterrupted:
        return ExitInterrupted;
    default:
        return ExitRefused;
    }
}

inline ExitStatus ExitStatusOf(const Check &run)
{
    return run.ok() ? ExitDone : ExitStatusOf(run.kind());
}

} // namespace kavrel::result
