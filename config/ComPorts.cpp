#include "ComPorts.h"

#include "Settings.h"

QString ComPortDevice(int portNo)
{
    const QString configured = PortPathSetting(portNo);
    if (!configured.isEmpty())
        return configured;
    return QStringLiteral("/dev/ttyS%1").arg(portNo - 1);
}
