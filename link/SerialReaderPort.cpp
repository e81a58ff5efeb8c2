#include "link/SerialReaderPort.h"

#include "link/LineMode.h"
#include "link/OpenFailureCause.h"
#include "link/WaitSlices.h"

#include <QDeadlineTimer>
#include <QSerialPort>

#include <optional>

namespace kavrel::link {

namespace {

class SerialReaderPort final : public ReaderPort {
public:
    explicit SerialReaderPort(const QString &devicePath)
        : devicePath_(devicePath)
    {
        port_.setPortName(devicePath);
        port_.setReadBufferSize(HeldBytesBound);
    }

    // Empty when the device opened, else why it did not.
    std::optional<OpenFailure> open(const QString &mode)
    {
        if (!port_.open(QIODevice::ReadWrite))
            return OpenFailureCause(devicePath_, port_.error(), port_.errorString());
        const std::optional<LineMode> line = ParseLineMode(mode);
        if (!line) {
            port_.close();
            return OpenFailure{devicePath_, OpenProblem::Other, LineModeRefusal(mode), {}, {}};
        }
        port_.setBaudRate(line->baudRate);
        port_.setParity(line->parity);
        port_.setDataBits(line->dataBits);
        port_.setStopBits(line->stopBits);
        port_.setFlowControl(line->flowControl);
        return std::nullopt;
    }

    void purgeInput() override
    {
        port_.clear(QSerialPort::Input);
        port_.readAll();
    }

    void purgeOutput() override { port_.clear(QSerialPort::Output); }

    bool write(const char *bytes, int count) override
    {
        port_.write(bytes, count);
        // A tty takes a short frame at once; a device that stops reading gets
        // one bound for the whole frame, then loses what it did not take.
        const QDeadlineTimer deadline(WriteWaitMs);
        while (port_.bytesToWrite() > 0 && port_.waitForBytesWritten(int(deadline.remainingTime()))) {}
        if (port_.bytesToWrite() == 0)
            return true;
        purgeOutput();
        return false;
    }

    LineChunk read() override
    {
        if (!AwaitBytesShortly(port_))
            return {};
        const QByteArray data = port_.read(ChunkBytes);
        return {data, data.size()};
    }

    qint64 heldBytes() const override { return port_.bytesAvailable(); }

    QString failure() const override
    {
        // A device that vanished reports a resource error and stays so.
        if (!port_.isOpen() || port_.error() == QSerialPort::ResourceError)
            return QStringLiteral("%1: %2").arg(devicePath_, port_.errorString());
        return {};
    }

private:
    static constexpr int WriteWaitMs = 1000;
    QString devicePath_;
    QSerialPort port_;
};

} // namespace

OpenedPort OpenSerialReaderPort(const QString &devicePath, const QString &mode, const Cancellation &cancel)
{
    if (cancel.requested())
        return {nullptr, {devicePath, OpenProblem::Cancelled, QString::fromLatin1(cancel.reason()), {}, {}}};
    auto port = std::make_unique<SerialReaderPort>(devicePath);
    if (auto failure = port->open(mode))
        return {nullptr, std::move(*failure)};
    return {std::move(port), {}};
}

} // namespace kavrel::link
