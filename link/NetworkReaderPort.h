#pragma once

#include "link/PortUrl.h"
#include "link/ReaderPort.h"

#include <QString>

namespace kavrel::link {

// How long a connection may take to come up, host lookup included.
inline constexpr int ConnectTimeoutMs = 5000;

// Connects to a reader served over TCP. The exchange is synchronous, so the
// socket is driven by its blocking waits and needs no event loop; each wait
// (host lookup, connect, settings, write) ends when cancel is requested. An
// rfc2217:// URL sets the line to the mode through the telnet COM-PORT option
// and refuses to go on when the server does not confirm it; a tcp:// URL
// leaves the line as the server set it.
OpenedPort OpenNetworkReaderPort(const PortUrl &url, const QString &mode, const Cancellation &cancel = {});

} // namespace kavrel::link
