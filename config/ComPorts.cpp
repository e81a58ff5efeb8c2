#include "config/ComPorts.h"

#include "config/Settings.h"

namespace kavrel::config {

QString ComPortDevice(int portNo)
{
    const QString configured = PortPathSetting(portNo);
    if (!configured.isEmpty())
        return configured;
    return QStringLiteral("/dev/ttyS%1").arg(portNo - 1);
}

} // namespace kavrel::config
