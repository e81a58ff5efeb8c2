#include "config/ComPorts.h"

#include "config/Settings.h"

QString ComPortDevice(int portNo)
{
    const QString configured = PortPathSetting(portNo);
    if (!configured.isEmpty())
        return configured;
    return QStringLiteral("/dev/ttyS%1").arg(portNo - 1);
}
