#include "ComPort.h"

#include "DevicePath.h"
#include "SerialReaderPort.h"

namespace {

std::unique_ptr<ReaderPort> openSerialPort(int portNo, const QString &mode)
{
    return OpenSerialReaderPort(DevicePath(portNo), mode);
}

struct ConnectionState {
    int openPortNo = 0;
    std::unique_ptr<ReaderPort> port;
    PortOpener opener = openSerialPort;
};

ConnectionState &state()
{
    static ConnectionState connection;
    return connection;
}

} // namespace

bool OpenComPort(int portNo, const QString &mode)
{
    ConnectionState &s = state();
    if (s.port && s.openPortNo == portNo)
        return true;
    CloseComPort();
    if (portNo < 1)
        return false;
    s.port = s.opener(portNo, mode);
    if (!s.port)
        return false;
    s.openPortNo = portNo;
    return true;
}

void CloseComPort()
{
    ConnectionState &s = state();
    s.port.reset();
    s.openPortNo = 0;
}

int OpenPortNo()
{
    return state().openPortNo;
}

ReaderPort *ComPortHandle()
{
    return state().port.get();
}

void UsePortOpener(PortOpener opener)
{
    state().opener = opener ? std::move(opener) : openSerialPort;
}
