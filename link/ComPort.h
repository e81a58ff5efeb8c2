#pragma once

#include "ReaderPort.h"

#include <QString>

#include <functional>
#include <memory>

// At most one port is open, for the whole process. Asking for the port that is
// open succeeds at once without touching it; asking for another closes the
// open one first.

inline const QString CommMode = QStringLiteral("115200,n,8,1");

bool OpenComPort(int portNo, const QString &mode);
// The same for a device path (the command-line tool's --port): the port open
// under that path is reused, any other is closed first.
bool OpenDevicePort(const QString &devicePath, const QString &mode);
void CloseComPort();
// A failed open leaves its cause in LastOpenFailure() (LinkDiagnostics.h).

// Number of the open COM port; 0 when none is open or the port was opened by
// its device path.
int OpenPortNo();
// The device the open port was opened as; empty when none is open.
QString OpenDevicePath();
// The open port, null when none is open.
ReaderPort *ComPortHandle();

// Tests put a fake device in place of the serial COM ports; an empty function
// puts the serial ports back. A fake that refuses may give its cause with
// RecordOpenFailure.
using PortOpener = std::function<std::unique_ptr<ReaderPort>(int portNo, const QString &mode)>;
void UsePortOpener(PortOpener opener);
