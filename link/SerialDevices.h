#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kavrel::link {

// The serial devices the system knows of now, as an operator chooses among
// them: Qt Serial Port's list, plus the stable /dev/serial/by-id names, which
// survive re-plugging and so make the better choice.
struct SerialDevice {
    QString path;     // the device node, e.g. /dev/ttyUSB0
    QString byIdPath; // its /dev/serial/by-id name, empty when it has none
    QString description;
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorId, productId;
};

// Where the system keeps the by-id names; tests give a folder of their own.
inline const QString SystemByIdFolder = QStringLiteral("/dev/serial/by-id");

QList<SerialDevice> PresentSerialDevices(const QString &byIdFolder = SystemByIdFolder);

// The present device that path names, directly or through a symbolic link.
std::optional<SerialDevice> SerialDeviceAt(const QString &path, const QString &byIdFolder = SystemByIdFolder);

// What the system tells of a device, e.g. "FT232R USB UART (FTDI 0403:6001,
// serial A10K1234)"; empty when it tells nothing.
QString SerialDeviceSummary(const SerialDevice &device);

} // namespace kavrel::link
