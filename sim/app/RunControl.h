#pragma once

#include "sim/EmulatorServer.h"

#include <csignal>

namespace kavrel::sim {

// The program is steered by signals and by lines on standard input:
// SIGINT, SIGTERM or SIGHUP (the terminal closed) end it; SIGUSR1 or the line
// "in" puts the card in the field, SIGUSR2 or the line "out" takes it out;
// "card FILE" and "uid HEX" put another card in its place (InputCommand.h).
// What each of those lines did, or why it did nothing, goes to standard error.

// Blocks those signals so that only the wait below takes them; call before any
// thread starts, since threads inherit the mask.
sigset_t BlockControlSignals();

// Returns true when SIGINT, SIGTERM or SIGHUP arrives, false at once when the
// signals cannot be watched. Input ending just stops the reading of lines, and
// so does input that runs on for MaxRunWithoutNewline bytes without a newline.
// fileUid: the UID of a "card FILE" whose file holds no byte of block 0.
bool WaitForStop(EmulatorServer &server, const sigset_t &mask, const QByteArray &fileUid);

inline constexpr int MaxRunWithoutNewline = 64 * 1024;

} // namespace kavrel::sim
