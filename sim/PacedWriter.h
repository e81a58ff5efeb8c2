#pragma once

#include "sim/Namespace.h"

#include <QByteArray>

#include <chrono>
#include <functional>

namespace kavrel::sim {

using SteadyTime = std::chrono::steady_clock::time_point;

// When the bytes of a reply are due on the line, counted from the request.
struct LinePacing {
    int baud = 0;    // 0: the line takes any number of bytes at once
    int delayMs = 0; // before the first byte
    int gapMs = 0;   // between two bytes

    // Byte index starts this long after the request: the delay, then for each
    // byte before it its time on the line (10 bits) and the gap.
    std::chrono::microseconds dueAfter(int index) const;
};

struct LineOutput {
    std::function<bool(const QByteArray &)> write; // false: the line is gone
    std::function<SteadyTime()> now;
    std::function<bool(SteadyTime)> sleepUntil;    // false: cut short, stop
};

// Sends bytes on time from start; bytes that are due together go in one write.
// False when a write fails or a wait is cut short; the rest is then dropped.
bool WritePaced(const QByteArray &bytes, const LinePacing &pacing, SteadyTime start, const LineOutput &output);

} // namespace kavrel::sim
