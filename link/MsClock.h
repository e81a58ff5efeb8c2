#pragma once

#include <cstdint>
#include <functional>

// A millisecond count that runs forward and wraps from 2^32 - 1 to 0.
std::uint32_t TimeGetTime();

// Tests put a fake clock in place of the monotonic one; an empty function
// puts the monotonic clock back.
void UseClock(std::function<std::uint32_t()> clock);
