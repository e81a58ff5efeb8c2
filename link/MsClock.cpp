#include "MsClock.h"

#include <chrono>

namespace {

std::uint32_t monotonicMilliseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::function<std::uint32_t()> &activeClock()
{
    static std::function<std::uint32_t()> current = monotonicMilliseconds;
    return current;
}

} // namespace

std::uint32_t TimeGetTime()
{
    return activeClock()();
}

void UseClock(std::function<std::uint32_t()> replacement)
{
    activeClock() = replacement ? std::move(replacement) : monotonicMilliseconds;
}
