#pragma once

#include "link/ReaderPort.h"

#include <QString>

namespace kavrel::link {

// Opens the device exclusively (Qt Serial Port's lock file and TIOCEXCL) and
// sets the line from the mode text (a text that names no line is refused);
// the device's own settings come back when the port is closed. Line settings the device refuses do not count as a
// failed open. Opening a local device does not wait, so cancel is only
// looked at before it starts.
OpenedPort OpenSerialReaderPort(const QString &devicePath, const QString &mode, const Cancellation &cancel = {});

} // namespace kavrel::link
