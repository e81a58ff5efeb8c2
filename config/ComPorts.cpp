#include "config/ComPorts.h"

#include "config/Settings.h"
#include "files/CanonicalPath.h"

using kavrel::files::CanonicalPath;

namespace kavrel::config {

QString ComPortDevice(int portNo)
{
    const QString configured = PortPathSetting(portNo);
    if (!configured.isEmpty())
        return configured;
    return QStringLiteral("/dev/ttyS%1").arg(portNo - 1);
}

QList<int> ComPortsOfDevice(const QString &path)
{
    QList<int> numbers;
    const QString target = CanonicalPath(path);
    for (int n = 1; n <= LastComPort; ++n)
        if (CanonicalPath(ComPortDevice(n)) == target)
            numbers.append(n);
    return numbers;
}

} // namespace kavrel::config
