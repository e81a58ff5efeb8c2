#pragma once

#include "link/Namespace.h"
#include "link/ReaderPort.h"
#include "link/SerialDevices.h"
#include "link/SerialReaderPort.h"

#include <QString>

namespace kavrel::link {

// How a program reaches serial devices: the system's, or a test's fakes.
struct DeviceAccess {
    PortOpener openPort = OpenSerialReaderPort;
    QString byIdFolder = SystemByIdFolder;
};

} // namespace kavrel::link
