#pragma once

#include "link/Cancellation.h"
#include "link/OpenFailure.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace kavrel::link {

// What one read took off the line.
struct LineChunk {
    // The line's bytes; for RFC 2217 with the telnet commands taken out.
    QByteArray data;
    // Bytes that came for them, telnet commands included: a line that keeps
    // sending is bounded by these.
    qint64 lineBytes = 0;
};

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
    // What has arrived, at most ChunkBytes of it, waiting up to about 1 ms
    // for the first; an empty read takes that millisecond even when the
    // device is gone, so a wait never spins a core.
    virtual LineChunk read() = 0;
    static constexpr int ChunkBytes = 4096;
    // What a port keeps at most of what came and was not read yet: a device
    // that keeps talking while no exchange reads (the window between its
    // operations) costs this much memory and no time; the rest waits in the
    // system's buffer, or is dropped there, and the next exchange's purge
    // drops it all.
    static constexpr qint64 HeldBytesBound = 16 * ChunkBytes;
    // What it keeps now.
    virtual qint64 heldBytes() const { return 0; }
    // Why the device can no longer be used (unplugged, the far end closed);
    // empty while it can.
    virtual QString failure() const { return {}; }
};

// A port that opened, or why it did not.
struct [[nodiscard]] OpenedPort {
    std::unique_ptr<ReaderPort> port;
    OpenFailure failure; // meaningful only without a port
};

// Opens a device path or URL with a line mode ("115200,n,8,1"); an open or
// connect still under way gives up when cancel is requested. The real one is
// OpenReaderPort; tests put a fake in its place.
using PortOpener
    = std::function<OpenedPort(const QString &devicePath, const QString &mode, const Cancellation &cancel)>;

} // namespace kavrel::link
