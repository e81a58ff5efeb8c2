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
void CloseComPort();

// Number of the open port, 0 when none is open.
int OpenPortNo();
// The open port, null when none is open.
ReaderPort *ComPortHandle();

// Tests put a fake device in place of the serial ports; an empty function
// puts the serial ports back.
using PortOpener = std::function<std::unique_ptr<ReaderPort>(int portNo, const QString &mode)>;
void UsePortOpener(PortOpener opener);
