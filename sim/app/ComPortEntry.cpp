#include "sim/app/ComPortEntry.h"

#include "config/Settings.h"
#include "link/PortUrl.h"

#include <QFileInfo>

using kavrel::config::PortPathSetting;
using kavrel::config::RemovePortPathSetting;
using kavrel::config::SetPortPathSetting;
using kavrel::link::IsPortUrl;

namespace kavrel::sim {

ComPortTaken TakeComPortEntry(int portNo, const QString &value)
{
    const QString before = PortPathSetting(portNo);
    ComPortTaken taken{SetPortPathSetting(portNo, value), {}};
    if (!taken.written || before.isEmpty() || before == value)
        return taken;
    const bool gone = !IsPortUrl(before) && !QFileInfo::exists(before);
    taken.note = gone
        ? QStringLiteral("Ports/COM%1 named %2, which is gone; it names %3 now").arg(portNo).arg(before, value)
        : QStringLiteral("Ports/COM%1 named %2; it names %3 now, and is removed when the emulator stops")
              .arg(portNo)
              .arg(before, value);
    return taken;
}

bool ReleaseComPortEntry(int portNo, const QString &value)
{
    return PortPathSetting(portNo) != value || RemovePortPathSetting(portNo);
}

} // namespace kavrel::sim
