#include "config/ComPorts.h"

#include "config/Settings.h"

#include <QFileInfo>

namespace kavrel::config {

namespace {

QString resolved(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

} // namespace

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
    const QString target = resolved(path);
    for (int n = 1; n <= LastComPort; ++n)
        if (resolved(ComPortDevice(n)) == target)
            numbers.append(n);
    return numbers;
}

} // namespace kavrel::config
