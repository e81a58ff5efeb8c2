#pragma once

#include "link/ReaderPort.h"
#include "link/ReaderPorts.h"
#include "link/SerialDevices.h"
#include "link/SerialReaderPort.h"

#include <QString>

namespace kavrel::link {

// How a program reaches its readers: serial devices and URLs as the system
// opens them, or a test's fakes.
struct DeviceAccess {
    PortOpener openPort = OpenReaderPort;
    QString byIdFolder = SystemByIdFolder;
};

} // namespace kavrel::link
