#include "ComPort.h"

#include "DevicePath.h"
#include "LinkDiagnostics.h"
#include "SerialReaderPort.h"

namespace {

std::unique_ptr<ReaderPort> openSerialPort(int portNo, const QString &mode)
{
    return OpenSerialReaderPort(DevicePath(portNo), mode);
}

struct ConnectionState {
    int openPortNo = 0;
    QString devicePath;
    std::unique_ptr<ReaderPort> port;
    PortOpener opener = openSerialPort;
};

ConnectionState &state()
{
    static ConnectionState connection;
    return connection;
}

// Keeps the opened port, or the cause of a failure; an opener that failed
// without a cause gets a plain one.
bool took(std::unique_ptr<ReaderPort> port, int portNo, const QString &devicePath)
{
    ConnectionState &s = state();
    if (!port) {
        if (!LastOpenFailure())
            RecordOpenFailure({devicePath, OpenProblem::Other, {}, {}});
        return false;
    }
    s.port = std::move(port);
    s.openPortNo = portNo;
    s.devicePath = devicePath;
    return true;
}

} // namespace

bool OpenComPort(int portNo, const QString &mode)
{
    ConnectionState &s = state();
    ClearOpenFailure();
    if (s.port && s.openPortNo == portNo)
        return true;
    CloseComPort();
    if (portNo < 1) {
        RecordOpenFailure({QStringLiteral("COM %1").arg(portNo), OpenProblem::Other,
                           QStringLiteral("no COM port is chosen in the list"), {}});
        return false;
    }
    return took(s.opener(portNo, mode), portNo, DevicePath(portNo));
}

bool OpenDevicePort(const QString &devicePath, const QString &mode)
{
    ConnectionState &s = state();
    ClearOpenFailure();
    if (s.port && s.openPortNo == 0 && s.devicePath == devicePath)
        return true;
    CloseComPort();
    return took(OpenSerialReaderPort(devicePath, mode), 0, devicePath);
}

void CloseComPort()
{
    ConnectionState &s = state();
    s.port.reset();
    s.openPortNo = 0;
    s.devicePath.clear();
}

int OpenPortNo()
{
    return state().openPortNo;
}

QString OpenDevicePath()
{
    return state().devicePath;
}

ReaderPort *ComPortHandle()
{
    return state().port.get();
}

void UsePortOpener(PortOpener opener)
{
    state().opener = opener ? std::move(opener) : openSerialPort;
}
