#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The built kavrel-m1-sim (KAVREL_SIM_PROGRAM names it) started as a process
// of its own with these arguments: the device path it prints on its first
// line; empty when it did not start.
inline QString StartEmulatorProgram(QProcess &emulator, const QStringList &arguments)
{
    emulator.start(QStringLiteral(KAVREL_SIM_PROGRAM), arguments);
    if (!emulator.waitForStarted())
        return {};
    while (!emulator.canReadLine() && emulator.waitForReadyRead(10000)) {}
    return QString::fromLocal8Bit(emulator.readLine()).trimmed();
}
