#include "link/SerialDevices.h"

#include "files/CanonicalPath.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

using kavrel::files::CanonicalPath;

namespace kavrel::link {

namespace {

SerialDevice fromInfo(const QSerialPortInfo &info)
{
    SerialDevice device;
    device.path = info.systemLocation();
    device.description = info.description();
    device.manufacturer = info.manufacturer();
    device.serialNumber = info.serialNumber();
    if (info.hasVendorIdentifier())
        device.vendorId = info.vendorIdentifier();
    if (info.hasProductIdentifier())
        device.productId = info.productIdentifier();
    return device;
}

} // namespace

QList<SerialDevice> PresentSerialDevices(const QString &byIdFolder)
{
    QList<SerialDevice> devices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        devices.append(fromInfo(info));

    // A by-id name exists only for a device that is plugged in, so one whose
    // target Qt does not list still counts as present.
    const QDir folder(byIdFolder);
    for (const QFileInfo &link : folder.entryInfoList(QDir::Files | QDir::System, QDir::Name)) {
        const QString target = link.canonicalFilePath();
        if (target.isEmpty())
            continue;
        auto known = std::find_if(devices.begin(), devices.end(),
                                  [&](const SerialDevice &device) { return CanonicalPath(device.path) == target; });
        if (known == devices.end()) {
            SerialDevice device;
            device.path = target;
            devices.append(device);
            known = devices.end() - 1;
        }
        if (known->byIdPath.isEmpty())
            known->byIdPath = link.absoluteFilePath();
    }
    return devices;
}

std::optional<SerialDevice> SerialDeviceAt(const QString &path, const QString &byIdFolder)
{
    const QString target = CanonicalPath(path);
    for (const SerialDevice &device : PresentSerialDevices(byIdFolder)) {
        if (CanonicalPath(device.path) == target)
            return device;
    }
    return std::nullopt;
}

QString SerialDeviceSummary(const SerialDevice &device)
{
    QStringList details;
    if (!device.manufacturer.isEmpty())
        details.append(device.manufacturer);
    if (device.vendorId && device.productId)
        details.append(
            QStringLiteral("%1:%2").arg(*device.vendorId, 4, 16, QChar('0')).arg(*device.productId, 4, 16, QChar('0')));
    QString joined = details.join(' ');
    if (!device.serialNumber.isEmpty())
        joined += (joined.isEmpty() ? QString() : QStringLiteral(", ")) + "serial " + device.serialNumber;
    if (device.description.isEmpty())
        return joined;
    return joined.isEmpty() ? device.description : device.description + " (" + joined + ")";
}

} // namespace kavrel::link
