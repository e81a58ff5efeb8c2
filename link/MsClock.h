#pragma once

#include <cstdint>
#include <functional>

namespace kavrel::link {

// A millisecond count that runs forward and wraps from 2^32 - 1 to 0. The link
// takes one as a function, so that tests can run it by hand.
using MsClock = std::function<std::uint32_t()>;

// The monotonic clock's milliseconds.
std::uint32_t MonotonicMilliseconds();

} // namespace kavrel::link
