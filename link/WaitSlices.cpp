#include "link/WaitSlices.h"

#include <QElapsedTimer>

#include <algorithm>
#include <thread>

namespace kavrel::link {

int NextSliceMs(const QDeadlineTimer &deadline)
{
    const qint64 slice = WaitSlice.count();
    if (deadline.isForever())
        return int(slice);
    return int(std::clamp<qint64>(deadline.remainingTime(), 1, slice));
}

bool AwaitBytesShortly(QIODevice &device)
{
    if (device.bytesAvailable() > 0)
        return true;
    QElapsedTimer waited;
    waited.start();
    device.waitForReadyRead(ShortReadMs);
    if (device.bytesAvailable() > 0)
        return true;
    const auto left = std::chrono::milliseconds(ShortReadMs) - std::chrono::nanoseconds(waited.nsecsElapsed());
    if (left.count() > 0)
        std::this_thread::sleep_for(left);
    return false;
}

void Pause(const Cancellation &cancel, std::chrono::milliseconds length)
{
    const QDeadlineTimer end(length);
    while (!cancel.interrupted() && !end.hasExpired())
        std::this_thread::sleep_for(std::min(PauseSlice, std::chrono::milliseconds(end.remainingTime())));
}

} // namespace kavrel::link
