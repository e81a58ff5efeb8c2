#pragma once

#include <QLatin1String>
#include <QProcess>
#include <QString>
#include <QStringList>

// Reads the emulator program's frame log (--log on its standard output, one
// "TIME in|out FRAME" line a frame) until it has taken count more requests,
// so a test can act at a known point of a run; false when the log stops
// short of them for 10 s.
inline bool AwaitEmulatorRequests(QProcess &emulator, int count)
{
    while (count > 0) {
        if (!emulator.canReadLine() && !emulator.waitForReadyRead(10000))
            return false;
        while (count > 0 && emulator.canReadLine())
            if (QString::fromLocal8Bit(emulator.readLine()).section(QLatin1Char(' '), 1, 1) == QLatin1String("in"))
                --count;
    }
    return true;
}
