#include "sim/PacedWriter.h"

namespace kavrel::sim {

using std::chrono::microseconds;
using std::chrono::milliseconds;

microseconds LinePacing::dueAfter(int index) const
{
    return milliseconds(delayMs) + TimeOnLine(baud, index + 1) + milliseconds(static_cast<long long>(gapMs) * index);
}

bool WritePaced(const QByteArray &bytes, const LinePacing &pacing, SteadyTime start, const LineOutput &output)
{
    int sent = 0;
    while (sent < bytes.size()) {
        const SteadyTime due = start + pacing.dueAfter(sent);
        if (output.now() < due && !output.sleepUntil(due))
            return false;
        const SteadyTime now = output.now();
        int end = sent + 1;
        while (end < bytes.size() && start + pacing.dueAfter(end) <= now)
            ++end;
        if (!output.write(bytes.mid(sent, end - sent)))
            return false;
        sent = end;
    }
    return true;
}

} // namespace kavrel::sim
