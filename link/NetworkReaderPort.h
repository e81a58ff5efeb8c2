#pragma once

#include "link/Namespace.h"
#include "link/PortUrl.h"
#include "link/ReaderPort.h"

#include <QString>

namespace kavrel::link {

// How long a connection may take to come up, host lookup included.
inline constexpr int ConnectTimeoutMs = 5000;

// Connects to a reader served over TCP. The exchange is synchronous, so the
// socket is driven by its blocking waits and needs no event loop.
OpenedPort OpenNetworkReaderPort(const PortUrl &url, const QString &mode);

} // namespace kavrel::link
