#include "link/SerialReaderPort.h"

#include "link/LineMode.h"
#include "link/OpenFailureCause.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSerialPort>

#include <optional>
#include <thread>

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
        if (const auto line = ParseLineMode(mode)) {
            port_.setBaudRate(line->baudRate);
            port_.setParity(line->parity);
            port_.setDataBits(line->dataBits);
            port_.setStopBits(line->stopBits);
        }
        port_.setFlowControl(QSerialPort::NoFlowControl);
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
        if (port_.bytesAvailable() == 0) {
            QElapsedTimer waited;
            waited.start();
            port_.waitForReadyRead(1);
            if (port_.bytesAvailable() == 0) {
                // A vanished device makes the wait return at once.
                const auto left = std::chrono::microseconds(1000) - std::chrono::nanoseconds(waited.nsecsElapsed());
                if (left.count() > 0)
                    std::this_thread::sleep_for(left);
                return {};
            }
        }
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
