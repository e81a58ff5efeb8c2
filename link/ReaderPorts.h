#pragma once

#include "link/ReaderPort.h"

#include <QString>

namespace kavrel::link {

// The default opener: a URL (tcp://HOST:PORT, rfc2217://HOST:PORT) opens a
// network port, anything else a serial device.
OpenedPort OpenReaderPort(const QString &devicePath, const QString &mode, const Cancellation &cancel = {});

} // namespace kavrel::link
