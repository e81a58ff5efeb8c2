#pragma once

#include "link/OpenFailure.h"

#include <QSerialPort>
#include <QString>

namespace kavrel::link {

// What a failed QSerialPort::open means for the operator. Qt Serial Port says
// "permission" both for a lock file another program holds and for a device
// the user may not open; the lock file and the device's access rights tell
// the two apart.
OpenFailure OpenFailureCause(const QString &devicePath, QSerialPort::SerialPortError error, const QString &systemText);

// The program that holds the device through Qt Serial Port's lock file (the
// lock files of other serial programs follow the same UUCP naming), as
// "program (process N)"; empty when no live lock file tells.
QString PortLockHolder(const QString &devicePath);

} // namespace kavrel::link
