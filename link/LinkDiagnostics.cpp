#include "link/LinkDiagnostics.h"

#include "link/Frame.h"
#include "link/LineMode.h"

#include <QTime>

namespace kavrel::link {

Q_LOGGING_CATEGORY(lcFrames, "kavrel.frames", QtInfoMsg)

namespace {

QString nowText()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString outcomeText(const ExchangeDetail &detail)
{
    switch (detail.end) {
    case ExchangeEnd::Complete:
        return QStringLiteral("complete");
    case ExchangeEnd::NotSent:
        return QStringLiteral("not sent");
    case ExchangeEnd::Silence:
        return QStringLiteral("silence for more than %1 ms").arg(detail.timeoutMs);
    case ExchangeEnd::CutOff:
        return QStringLiteral("cut off: silence for more than %1 ms").arg(detail.timeoutMs);
    case ExchangeEnd::WrongChecksum:
        return QStringLiteral("wrong checksum");
    case ExchangeEnd::PortFailed:
        return QStringLiteral("the device is gone: ") + detail.portFailure;
    case ExchangeEnd::Flooded:
        return QStringLiteral("the line kept sending: %1 bytes and no frame").arg(detail.lineBytes);
    case ExchangeEnd::Cancelled:
        return QStringLiteral("given up: interrupted");
    case ExchangeEnd::OutOfTime:
        return QStringLiteral("given up: out of time");
    case ExchangeEnd::Overdue:
        return QStringLiteral("given up: no reply had ended %1 ms after the request").arg(detail.deadlineMs);
    }
    return {};
}

// What came began as the command's own reply: a slow reader or line, not another device.
bool beganAsReplyTo(const QString &command, const QByteArray &shown)
{
    return !command.isEmpty() && shown.size() >= 2 && shown.at(0) == '\x02' && shown.at(1) == command.at(0).toLatin1();
}

// The checksum the reader should have sent.
QByteArray expectedChecksum(const QByteArray &frame)
{
    const auto hex = ByteToHex(FrameChecksum(frame.constData(), int(frame.size())));
    return QByteArray(hex.data(), 2);
}

} // namespace

void LogReplyFrame(const ExchangeDetail &detail)
{
    if (detail.end != ExchangeEnd::NotSent)
        qCDebug(lcFrames).noquote() << nowText() << "<-" << FrameBytesText(detail.received) << "|"
                                    << outcomeText(detail);
}

void LogRequestFrame(const QByteArray &frame, bool sent)
{
    qCDebug(lcFrames).noquote() << nowText() << "->" << FrameBytesText(frame) << "|"
                                << (sent ? QStringLiteral("sent") : QStringLiteral("not taken by the device"));
}

QString ExchangeFailureText(const ExchangeDetail &detail, const QString &request, const QByteArray &shown)
{
    const QString &command = request;
    switch (detail.end) {
    case ExchangeEnd::Complete:
        return {};
    case ExchangeEnd::NotSent:
        if (detail.request.isEmpty() || detail.request.size() > 255)
            return QStringLiteral("The command was not sent: a frame carries 1 to 255 characters.");
        return QStringLiteral("The command %1 was not sent: no port is open, or the device did not take it; check "
                              "the adapter, then link the device again.")
            .arg(command);
    case ExchangeEnd::Silence:
        if (detail.lineBytes > 0)
            return QStringLiteral("No reply to %1: only %2 stray bytes (%3) came, then the line stayed silent for "
                                  "more than %4 ms; check that the line runs at %5 baud.")
                .arg(command)
                .arg(detail.lineBytes)
                .arg(FrameText(shown))
                .arg(detail.timeoutMs)
                .arg(ReaderLineMode.baudRate);
        return QStringLiteral("No reply to %1: the line stayed silent for more than %2 ms after the request; check "
                              "that the reader is powered, cabled to this port and set to %3 baud.")
            .arg(command)
            .arg(detail.timeoutMs)
            .arg(ReaderLineMode.baudRate);
    case ExchangeEnd::CutOff:
        return QStringLiteral("The reply to %1 was cut off: %2 bytes (%3) came, then the line stayed silent for "
                              "more than %4 ms; check the cable and the reader's power.")
            .arg(command)
            .arg(detail.frameBytes)
            .arg(FrameText(shown))
            .arg(detail.timeoutMs);
    case ExchangeEnd::Flooded:
        return QStringLiteral("No reply to %1: the line kept sending: %2 bytes and no reply frame (is another device "
                              "on this port?)")
            .arg(command)
            .arg(detail.lineBytes);
    case ExchangeEnd::Cancelled:
        return QStringLiteral("The wait for the reply to %1 was given up: interrupted.").arg(command);
    case ExchangeEnd::Overdue:
        if (beganAsReplyTo(command, shown))
            return QStringLiteral("The reply to %1 did not end within %2 ms of the request: it began (%3 bytes came, "
                                  "%4), but its bytes came too far apart; check the cable and that the line runs at "
                                  "%5 baud, and for a network reader that its server does not hold bytes back "
                                  "(ser2net's chardelay).")
                .arg(command)
                .arg(detail.deadlineMs)
                .arg(detail.lineBytes)
                .arg(FrameText(shown))
                .arg(ReaderLineMode.baudRate);
        return QStringLiteral("No reply to %1: the reply did not end within %2 ms of the request (the line kept "
                              "sending slowly: %3 bytes came, %4, and no reply frame); is another device on this "
                              "port?")
            .arg(command)
            .arg(detail.deadlineMs)
            .arg(detail.lineBytes)
            .arg(FrameText(shown));
    case ExchangeEnd::OutOfTime:
        if (beganAsReplyTo(command, shown))
            return QStringLiteral("No reply to %1 in the time it was given: a reply began (%2 bytes, %3) but did not "
                                  "end; the reader or the line sends its bytes far apart.")
                .arg(command)
                .arg(detail.lineBytes)
                .arg(FrameText(shown));
        return QStringLiteral("No reply to %1 in the time it was given: %2 bytes came (%3); is this device a reader?")
            .arg(command)
            .arg(detail.lineBytes)
            .arg(FrameText(shown));
    case ExchangeEnd::PortFailed:
        return QStringLiteral("The device is gone (%1) during %2: check that the reader is plugged in and "
                              "powered (for a network port, that its server still runs and serves it), then start "
                              "again.")
            .arg(detail.portFailure, command.isEmpty() ? QStringLiteral("a wait for a reply") : command);
    case ExchangeEnd::WrongChecksum:
        if (detail.received.size() < 4)
            return QStringLiteral("The reply to %1 was longer than the 1023 bytes a reply can have.").arg(command);
        return QStringLiteral("The reply to %1 has a wrong checksum: %2 carries %3 where its bytes give %4; check "
                              "the cable and that the line runs at %5 baud.")
            .arg(command, FrameText(shown), QString::fromLatin1(detail.received.right(3).left(2)),
                 QString::fromLatin1(expectedChecksum(detail.received)))
            .arg(ReaderLineMode.baudRate);
    }
    return {};
}

} // namespace kavrel::link
