#pragma once

#include "link/Cancellation.h"

#include <QDeadlineTimer>
#include <QIODevice>

#include <chrono>

namespace kavrel::link {

// How every wait of the programs keeps its end in sight. A wait that may
// last (a connect, a host lookup, the server's answers, a write, the
// emulator's reads and writes) is cut into slices of at most WaitSlice, and
// between two slices it looks for a cancellation, a stop request or its
// deadline, so that each of them ends it at once, whatever the device does.

inline constexpr std::chrono::milliseconds WaitSlice{20};

// The next slice of a wait that ends at deadline: WaitSlice, or what is left
// of the deadline when that is less, but at least 1 ms, so that a wait loop
// never spins a core.
int NextSliceMs(const QDeadlineTimer &deadline = QDeadlineTimer::Forever);

// The short read of the exchange: true once device has bytes to read,
// waiting up to ShortReadMs for the first. An empty read takes the whole
// millisecond, even on a device that is gone (its wait returns at once), so
// that reading in a loop never spins a core either.
inline constexpr int ShortReadMs = 1;
bool AwaitBytesShortly(QIODevice &device);

// A pause between two polls of a job (a field, a fixture, a port that is
// gone) that ends within PauseSlice of cancel's flag being set.
inline constexpr std::chrono::milliseconds PauseSlice{10};
void Pause(const Cancellation &cancel, std::chrono::milliseconds length);

} // namespace kavrel::link
