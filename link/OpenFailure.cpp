#include "link/OpenFailure.h"

#include "link/LineMode.h"
#include "link/NetworkReaderPort.h"
#include "link/PortUrl.h"

namespace kavrel::link {

namespace {

// The network causes, each with where to look.
QString networkFailureText(const OpenFailure &failure)
{
    const auto url = ParsePortUrl(failure.devicePath).url;
    const QString host = url ? url->host : QStringLiteral("the host");
    const QString port = url ? QString::number(url->port) : QStringLiteral("the port");
    const QString device = failure.devicePath;
    switch (failure.problem) {
    case OpenProblem::BadAddress:
        return QStringLiteral("Cannot open %1").arg(failure.systemText);
    case OpenProblem::HostNotFound:
        return QStringLiteral("Cannot open %1: host %2 not found; check the host name, or give its IP address.")
            .arg(device, host);
    case OpenProblem::ConnectionRefused:
        return QStringLiteral("Cannot open %1: connection refused; is ser2net running on %2 and serving port %3?")
            .arg(device, host, port);
    case OpenProblem::ConnectTimedOut:
        return QStringLiteral("Cannot open %1: %2 did not answer within %3 s; check that the host is up and that no "
                              "firewall drops port %4.")
            .arg(device, host)
            .arg(ConnectTimeoutMs / 1000)
            .arg(port);
    case OpenProblem::NoRoute:
        return QStringLiteral("Cannot open %1: no route to %2 (%3); check that the host is up, that its address is "
                              "right and that this machine's network reaches it.")
            .arg(device, host, failure.systemText);
    case OpenProblem::LineSettingsRefused:
        return QStringLiteral(
                   "Cannot open %1: the server did not take the line settings (%2); check that ser2net serves "
                   "port %3 with the accepter telnet(rfc2217) and that its device takes %4.")
            .arg(device, failure.systemText, port, LineModeText(ReaderLineMode));
    default:
        return QStringLiteral("Cannot open %1: %2; check that ser2net on %3 serves port %4.")
            .arg(device, failure.systemText.isEmpty() ? QStringLiteral("no connection") : failure.systemText, host,
                 port);
    }
}

} // namespace

QString OpenFailureText(const OpenFailure &failure)
{
    const QString device = failure.devicePath;
    switch (failure.problem) {
    case OpenProblem::NoSuchDevice:
        return QStringLiteral("Cannot open %1: no such device; plug in the reader's adapter, or use the device it "
                              "appears as (see /dev/serial/by-id/; for a COM port, assign it there).")
            .arg(device);
    case OpenProblem::PermissionDenied:
        // Debian gives serial devices to 'dialout'; other systems use 'uucp'.
        return QStringLiteral("Cannot open %1: permission denied; add your user to the '%2' group, then log in "
                              "again.")
            .arg(device, failure.group.isEmpty() ? QStringLiteral("dialout") : failure.group);
    case OpenProblem::InUse:
        return QStringLiteral("Cannot open %1: it is in use by %2; close that program, then try again.")
            .arg(device, failure.holder.isEmpty() ? QStringLiteral("another program") : failure.holder);
    case OpenProblem::Cancelled:
        return QStringLiteral("Opening %1 was given up: %2.").arg(device, failure.systemText);
    case OpenProblem::Other:
        if (IsPortUrl(device))
            return networkFailureText(failure);
        break;
    case OpenProblem::BadAddress:
    case OpenProblem::HostNotFound:
    case OpenProblem::ConnectionRefused:
    case OpenProblem::ConnectTimedOut:
    case OpenProblem::NoRoute:
    case OpenProblem::LineSettingsRefused:
        return networkFailureText(failure);
    }
    const QString reason
        = failure.systemText.isEmpty() ? QStringLiteral("the device did not open") : failure.systemText;
    return QStringLiteral("Cannot open %1: %2; check that it names the reader's serial device.").arg(device, reason);
}

} // namespace kavrel::link
