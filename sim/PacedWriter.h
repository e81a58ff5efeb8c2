#pragma once

#include "sim/LineTime.h"

#include <QByteArray>

#include <chrono>
#include <functional>

namespace kavrel::sim {

// When the bytes of a reply reach the program, counted from the moment the
// reader starts on it.
struct LinePacing {
    int baud = 0;    // 0: the line takes any number of bytes at once
    int delayMs = 0; // before the first byte
    int gapMs = 0;   // between two bytes

    // Byte index arrives this long after the start: the delay, the time on the
    // line of that byte and every byte before it (a byte is received once its
    // stop bit is through), and the gap after each byte before it.
    std::chrono::microseconds dueAfter(int index) const;
};

struct LineOutput {
    std::function<bool(const QByteArray &)> write; // false: the line is gone
    std::function<SteadyTime()> now;
    std::function<bool(SteadyTime)> sleepUntil; // false: cut short, stop
};

// Sends bytes on time from start; bytes that are due together go in one write.
// False when a write fails or a wait is cut short; the rest is then dropped.
bool WritePaced(const QByteArray &bytes, const LinePacing &pacing, SteadyTime start, const LineOutput &output);

} // namespace kavrel::sim
