#pragma once

#include "link/Cancellation.h"
#include "link/ReaderPort.h"
#include "link/ReaderPorts.h"
#include "link/SerialDevices.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavrel::station {

// A device tried as a reader: what answered, or why it is no reader.
struct ProbedDevice {
    QString path;
    std::optional<QByteArray> serialNumber; // set when a reader answered S
    QByteArray version;                     // empty when it did not answer V
    QString problem;                        // why it is no reader; empty for a reader
};

// The devices worth trying, each once: the devices the COM ports are mapped
// to, then the present serial devices, by their /dev/serial/by-id names where
// they have one (those survive re-plugging, so they make the better mapping).
QStringList ProbeCandidates(const QStringList &mapped, const QList<link::SerialDevice> &present);

// Opens the device, asks for the serial number with the short time-out and,
// from a reader, for its version; the device is closed again afterwards. All
// of it within ProbeDeadlineMs, and no longer once cancel is requested.
inline constexpr int ProbeDeadlineMs = 1000;
ProbedDevice ProbeDevice(const QString &path, const link::Cancellation &cancel = {},
                         const link::PortOpener &opener = link::OpenReaderPort);

// Hears of each device as the probe is done with it, on the probe's thread.
class PortProbeObserver {
public:
    virtual ~PortProbeObserver() = default;
    virtual void deviceProbed(const ProbedDevice &) {}
};

// The devices a probe tried, in order: all of them, or those before it was
// cancelled.
struct PortProbeReport {
    QList<ProbedDevice> devices;

    // How many answered as a reader.
    int readers() const;
};

// Probes the devices one after the other (ProbeDevice), and no more once
// cancel is interrupted.
PortProbeReport ProbePorts(const QStringList &devices, const link::Cancellation &cancel, PortProbeObserver &observer);

} // namespace kavrel::station
