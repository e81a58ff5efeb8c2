#pragma once

#include "ReaderPort.h"
#include "SerialDevices.h"
#include "SerialReaderPort.h"

#include <QString>

// How a program reaches serial devices: the system's, or a test's fakes.
struct DeviceAccess {
    PortOpener openPort = OpenSerialReaderPort;
    QString byIdFolder = SystemByIdFolder;
};
