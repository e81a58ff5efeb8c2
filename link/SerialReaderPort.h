#pragma once

#include "ReaderPort.h"

#include <QString>

#include <memory>

// Opens the device exclusively (Qt Serial Port's lock file and TIOCEXCL) and
// sets the line from the mode text; the device's own settings come back when
// the port is closed. Null when the device does not open, with the cause in
// LastOpenFailure(). Line settings the device refuses do not count as a
// failed open.
std::unique_ptr<ReaderPort> OpenSerialReaderPort(const QString &devicePath, const QString &mode);
