#pragma once

#include <QList>
#include <QString>

namespace kavrel::config {

// The COM port numbers, as the window offers them: 1 to LastComPort.
inline constexpr int LastComPort = 20;
// The numbers as help texts name them: "1-20".
inline QString ComPortRange()
{
    return QStringLiteral("1-%1").arg(LastComPort);
}

// The device that COM port n stands for: the settings file's "Ports/COM<n>"
// when set, else /dev/ttyS<n-1>, the usual Linux numbering of COM ports.
QString ComPortDevice(int portNo);
// The COM ports, lowest first, whose device is path's: the same path, or
// one that leads through links to the same file.
QList<int> ComPortsOfDevice(const QString &path);

} // namespace kavrel::config
