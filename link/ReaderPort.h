#pragma once

#include "link/Namespace.h"
#include "link/OpenFailure.h"

#include <QString>

#include <functional>
#include <memory>

namespace kavrel::link {

// The open serial line as the exchange uses it: a QSerialPort, or a TCP
// connection to a server that carries the line; tests put a scripted one in
// its place.
class ReaderPort {
public:
    virtual ~ReaderPort() = default;

    // Drops what has arrived and not yet been read.
    virtual void purgeInput() = 0;
    // Drops what was written and has not yet gone out on the line, so that a
    // device that stops reading never gets it later.
    virtual void purgeOutput() = 0;
    // Hands the bytes to the line; true when the device took all of them within
    // the write bound. Bytes it did not take are dropped, never sent later.
    virtual bool write(const char *bytes, int count) = 0;
    // One byte if one arrives within about 1 ms; an empty read takes that
    // millisecond even when the device is gone, so a wait never spins a core.
    virtual bool readByte(char &byte) = 0;
    // Why the device can no longer be used (unplugged, the far end closed);
    // empty while it can.
    virtual QString failure() const { return {}; }
};

// A port that opened, or why it did not.
struct [[nodiscard]] OpenedPort {
    std::unique_ptr<ReaderPort> port;
    OpenFailure failure; // meaningful only without a port
};

// Opens a device path or URL with a line mode ("115200,n,8,1"). The real one
// is OpenReaderPort; tests put a fake in its place.
using PortOpener = std::function<OpenedPort(const QString &devicePath, const QString &mode)>;

} // namespace kavrel::link
