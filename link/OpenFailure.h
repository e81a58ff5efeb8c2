#pragma once

#include <QString>

namespace kavrel::link {

// Why a port did not open, for the operator: the device (or URL), what went
// wrong and, for a port in use, who holds it.

enum class OpenProblem {
    NoSuchDevice,
    PermissionDenied,
    InUse,
    Other,
    // A URL in place of a device path:
    BadAddress,          // the URL is malformed; systemText says how
    HostNotFound,        // the host name did not resolve
    ConnectionRefused,   // nothing serves the port on that host
    ConnectTimedOut,     // no answer within the connect bound
    NoRoute,             // the host or its network cannot be reached from here
    LineSettingsRefused, // the RFC 2217 server did not take 115200 8N1; systemText says which
    Cancelled,           // given up before it was open; systemText says why (interrupted, out of time)
};

struct OpenFailure {
    QString devicePath;
    OpenProblem problem = OpenProblem::Other;
    QString systemText;
    QString holder; // "program (process N)" when the lock file tells, else empty
    QString group;  // the group that owns the device, empty when unknown
};

// One sentence for the operator: the device, the reason and the fix.
QString OpenFailureText(const OpenFailure &failure);

} // namespace kavrel::link
