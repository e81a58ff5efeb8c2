#include "station/PortProbe.h"

#include "files/CanonicalPath.h"
#include "link/ReaderLink.h"
#include "reader/ReaderSession.h"

#include <QSet>

#include <algorithm>

using kavrel::files::CanonicalPath;
using kavrel::link::Cancellation;
using kavrel::link::PortOpener;
using kavrel::link::ReaderLink;
using kavrel::link::SerialDevice;
using kavrel::reader::ReaderSession;

namespace kavrel::station {

QStringList ProbeCandidates(const QStringList &mapped, const QList<SerialDevice> &present)
{
    QStringList candidates;
    QSet<QString> seen;
    const auto add = [&](const QString &path) {
        if (!path.isEmpty() && !seen.contains(CanonicalPath(path))) {
            seen.insert(CanonicalPath(path));
            candidates.append(path);
        }
    };
    for (const QString &path : mapped)
        add(path);
    for (const SerialDevice &device : present)
        add(device.byIdPath.isEmpty() ? device.path : device.byIdPath);
    return candidates;
}

ProbedDevice ProbeDevice(const QString &path, const Cancellation &cancel, const PortOpener &opener)
{
    ProbedDevice probed{path, std::nullopt, {}, {}};
    ReaderLink link(opener);
    // A device that keeps talking (a GPS, a modem) gets no more than this.
    link.watchCancellation(cancel.within(QDeadlineTimer(ProbeDeadlineMs)));
    if (const auto failure = link.open(path)) {
        probed.problem = OpenFailureText(*failure);
        return probed;
    }
    // One S on a freshly purged line; nothing else is sent to a device that
    // does not answer it as a reader does.
    ReaderSession session(link, ReaderSession::LineCare::AsIs);
    const auto serial = session.serialNumber();
    if (!serial.ok()) {
        probed.problem = QStringLiteral("no reader answered: ") + serial.message();
        return probed;
    }
    probed.serialNumber = serial.value();
    if (const auto version = session.version(); version.ok())
        probed.version = version.value();
    return probed;
}

int PortProbeReport::readers() const
{
    return int(std::count_if(devices.begin(), devices.end(),
                             [](const ProbedDevice &device) { return device.serialNumber.has_value(); }));
}

PortProbeReport ProbePorts(const QStringList &devices, const Cancellation &cancel, PortProbeObserver &observer)
{
    PortProbeReport report;
    for (const QString &path : devices) {
        if (cancel.interrupted())
            break;
        report.devices.append(ProbeDevice(path, cancel));
        observer.deviceProbed(report.devices.last());
    }
    return report;
}

} // namespace kavrel::station
