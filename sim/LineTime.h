#pragma once

#include <QtGlobal>

#include <chrono>

namespace kavrel::sim {

using SteadyTime = std::chrono::steady_clock::time_point;

// How long bytes take on a serial line at this speed, 10 bits a byte (start
// bit, 8 data bits, stop bit); none at baud 0, a line that takes any number of
// bytes at once.
inline std::chrono::microseconds TimeOnLine(int baud, qsizetype bytes)
{
    constexpr long long BitsPerByte = 10;
    return std::chrono::microseconds{baud > 0 ? BitsPerByte * 1'000'000 * bytes / baud : 0};
}

} // namespace kavrel::sim
