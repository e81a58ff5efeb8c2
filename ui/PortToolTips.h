#pragma once

#include "link/SerialDevices.h"

#include <QString>

#include <optional>

namespace kavrel::ui {

// What the port list's tooltips say.

// "COM 3: /dev/ttyUSB0 - FT232R USB UART (FTDI 0403:6001)", the link's
// target in brackets when the path is a link, "no such device" when the path
// names nothing; a URL with its host and port.
QString PortToolTip(int portNo, const QString &devicePath, bool exists, const QString &target,
                    const std::optional<link::SerialDevice> &device);

// The tooltip of the port list itself: how COM numbers map to devices and how
// to change that.
QString PortListToolTip(const QString &settingsFile);

// A device as the context menu offers it: its name, then what the system
// tells of it.
QString DeviceChoiceText(const QString &name, const link::SerialDevice &device);

} // namespace kavrel::ui
