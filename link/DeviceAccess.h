#pragma once

#include "link/ReaderPort.h"
#include "link/SerialDevices.h"
#include "link/SerialReaderPort.h"

#include <QString>

// How a program reaches serial devices: the system's, or a test's fakes.
struct DeviceAccess {
    PortOpener openPort = OpenSerialReaderPort;
    QString byIdFolder = SystemByIdFolder;
};
