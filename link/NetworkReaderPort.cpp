#include "link/NetworkReaderPort.h"

#include "link/ComPortOption.h"
#include "link/HostLookup.h"
#include "link/LineMode.h"
#include "link/TcpConnect.h"
#include "link/WaitSlices.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#include <optional>

#include <sys/ioctl.h>
#include <unistd.h>

namespace kavrel::link {

namespace {

class NetworkReaderPort final : public ReaderPort {
public:
    NetworkReaderPort(const PortUrl &url, const Cancellation &cancel)
        : url_(url)
        , urlText_(PortUrlText(url))
        , cancel_(cancel)
    {
        socket_.setReadBufferSize(HeldBytesBound);
    }

    // Empty when connected (and, for RFC 2217, the line set), else why not.
    std::optional<OpenFailure> open(const QString &mode)
    {
        const QDeadlineTimer deadline(ConnectTimeoutMs);
        const HostAddresses host = LookUpHost(url_.host, deadline, cancel_);
        switch (host.outcome) {
        case HostAddresses::Outcome::Cancelled:
            return refusal(OpenProblem::Cancelled, QString::fromLatin1(cancel_.reason()));
        case HostAddresses::Outcome::TimedOut:
            return refusal(OpenProblem::ConnectTimedOut, {});
        case HostAddresses::Outcome::NotFound:
            return refusal(OpenProblem::HostNotFound, host.problem);
        case HostAddresses::Outcome::Found:
            break;
        }
        const TcpConnection connection = ConnectTcp(host.addresses.first(), url_.port, deadline, cancel_);
        if (connection.descriptor < 0)
            return refusal(connection.problem, connection.why);
        if (!socket_.setSocketDescriptor(connection.descriptor)) {
            ::close(connection.descriptor);
            return refusal(OpenProblem::Other, socket_.errorString());
        }
        // Frames are a few bytes; each should leave at once.
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (url_.scheme != PortScheme::Rfc2217)
            return std::nullopt;
        if (const std::optional<LineMode> line = ParseLineMode(mode))
            return setLine(*line);
        return refusal(OpenProblem::Other, LineModeRefusal(mode));
    }

    // Sends the COM-PORT settings and waits until the server confirmed them
    // all as asked; the line is not used on settings it did not take.
    std::optional<OpenFailure> setLine(const LineMode &mode)
    {
        telnet_.emplace();
        socket_.write(ComPortRequests(mode));
        const QDeadlineTimer deadline(SettingsWaitMs);
        QByteArray early; // line data that came with the answers
        for (;;) {
            if (telnet_->comPortRefused())
                return refusal(OpenProblem::LineSettingsRefused,
                               QStringLiteral("it does not do the COM-PORT option; its accepter is plain telnet"));
            if (const auto mismatch = ComPortMismatch(*telnet_, mode)) {
                if (mismatch->isEmpty()) {
                    received_ = early;
                    return std::nullopt;
                }
                return refusal(OpenProblem::LineSettingsRefused, *mismatch);
            }
            if (cancel_.requested())
                return refusal(OpenProblem::Cancelled, QString::fromLatin1(cancel_.reason()));
            if (deadline.hasExpired())
                return refusal(OpenProblem::LineSettingsRefused,
                               QStringLiteral("no answer to them within %1 s; is its accepter tcp rather than "
                                              "telnet(rfc2217)?")
                                   .arg(SettingsWaitMs / 1000));
            if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(NextSliceMs(deadline))
                && socket_.state() != QAbstractSocket::ConnectedState) {
                // ser2net says why before it closes (another client has the device).
                const QString said = QString::fromLatin1(early + fromServer().data).trimmed();
                return refusal(OpenProblem::Other,
                               said.isEmpty() ? QStringLiteral("the server closed the connection")
                                              : QStringLiteral("the server closed the connection "
                                                               "saying \"%1\"")
                                                    .arg(said));
            }
            // The answers come first; line data beyond a reply's worth would
            // only be a line that keeps sending.
            early = (early + fromServer().data).right(ChunkBytes);
        }
    }

    OpenFailure refusal(OpenProblem problem, const QString &why)
    {
        socket_.abort();
        return {urlText_, problem, why, {}, {}};
    }

    // What has come (at most a chunk), as line data; telnet commands are
    // answered on the way.
    LineChunk fromServer()
    {
        const QByteArray bytes = socket_.read(ChunkBytes);
        if (!telnet_)
            return {bytes, bytes.size()};
        const TelnetReceiver::Taken taken = telnet_->take(bytes);
        if (!taken.answer.isEmpty())
            socket_.write(taken.answer);
        return {taken.data, bytes.size()};
    }

    // What the system holds counts as arrived too: the socket itself keeps no
    // more than its bound, so a server that went on sending left the rest
    // there. Only what is there now goes; a server still sending is the
    // exchange's to judge.
    void purgeInput() override
    {
        int systemHeld = 0;
        if (::ioctl(int(socket_.socketDescriptor()), FIONREAD, &systemHeld) != 0)
            systemHeld = 0;
        for (qint64 left = socket_.bytesAvailable() + systemHeld; left > 0;) {
            if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(0))
                break;
            left -= fromServer().lineBytes;
        }
        received_.clear();
    }

    qint64 heldBytes() const override { return socket_.bytesAvailable() + received_.size(); }

    // What was handed to the socket is in the system's buffer and cannot be
    // taken back; a write that does not finish in time drops the connection
    // instead (see write), so nothing of it goes out later.
    void purgeOutput() override {}

    bool write(const char *bytes, int count) override
    {
        if (socket_.state() != QAbstractSocket::ConnectedState)
            return false;
        const QByteArray data(bytes, count);
        socket_.write(telnet_ ? TelnetEscaped(data) : data);
        const QDeadlineTimer deadline(WriteWaitMs);
        while (socket_.bytesToWrite() > 0 && !deadline.hasExpired() && !cancel_.requested())
            socket_.waitForBytesWritten(NextSliceMs(deadline));
        if (socket_.bytesToWrite() == 0)
            return true;
        stalled_ = true;
        socket_.abort();
        return false;
    }

    LineChunk read() override
    {
        if (!received_.isEmpty()) {
            LineChunk early{received_, received_.size()};
            received_.clear();
            return early;
        }
        if (!AwaitBytesShortly(socket_))
            return {};
        return fromServer();
    }

    QString failure() const override
    {
        if (stalled_)
            return QStringLiteral("%1: the server did not take the request within %2 ms; the connection was dropped")
                .arg(urlText_)
                .arg(WriteWaitMs);
        if (socket_.state() == QAbstractSocket::ConnectedState)
            return {};
        if (socket_.error() == QAbstractSocket::RemoteHostClosedError)
            return QStringLiteral("%1: the connection was closed by the server").arg(urlText_);
        return QStringLiteral("%1: %2").arg(urlText_, socket_.errorString());
    }

private:
    static constexpr int WriteWaitMs = 1000;
    static constexpr int SettingsWaitMs = 3000;
    PortUrl url_;
    QString urlText_;
    Cancellation cancel_;
    QTcpSocket socket_;
    QByteArray received_; // line data that came with the settings' answers
    bool stalled_ = false;
    std::optional<TelnetReceiver> telnet_; // for RFC 2217 only
};

} // namespace

OpenedPort OpenNetworkReaderPort(const PortUrl &url, const QString &mode, const Cancellation &cancel)
{
    auto port = std::make_unique<NetworkReaderPort>(url, cancel);
    if (auto failure = port->open(mode))
        return {nullptr, std::move(*failure)};
    return {std::move(port), {}};
}

} // namespace kavrel::link
