#include "ui/PortToolTips.h"

#include "link/PortUrl.h"

using kavrel::link::IsPortUrl;
using kavrel::link::PortUrlSummary;
using kavrel::link::SerialDevice;

namespace kavrel::ui {

QString PortToolTip(int portNo, const QString &devicePath, bool exists, const QString &target,
                    const std::optional<SerialDevice> &device)
{
    QString text = QStringLiteral("COM %1: %2").arg(portNo).arg(devicePath);
    if (IsPortUrl(devicePath))
        return text + " - " + PortUrlSummary(devicePath);
    if (exists && !target.isEmpty() && target != devicePath)
        text += " (" + target + ")";
    if (!exists)
        return text + " - no such device";
    const QString summary = device ? SerialDeviceSummary(*device) : QString();
    return text + " - " + (summary.isEmpty() ? QStringLiteral("present") : summary);
}

QString PortListToolTip(const QString &settingsFile)
{
    return QStringLiteral("COM port n is the device or URL (tcp://HOST:PORT, rfc2217://HOST:PORT) set for it in %1 "
                          "(Ports/COM<n>), else /dev/ttyS<n-1>.\n"
                          "Right-click here (or press the menu key) to assign a device to the selected COM port.")
        .arg(settingsFile);
}

QString DeviceChoiceText(const QString &name, const SerialDevice &device)
{
    const QString summary = SerialDeviceSummary(device);
    return summary.isEmpty() ? name : name + " - " + summary;
}

} // namespace kavrel::ui
