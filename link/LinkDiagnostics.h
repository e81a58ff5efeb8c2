#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

namespace kavrel::link {

// How an exchange ended, in detail, so that the window and the command-line
// tool can tell the operator what went wrong and how to fix it.

// Every request and reply as it passes; off by default, turned on with
// QT_LOGGING_RULES="kavrel.frames=true".
Q_DECLARE_LOGGING_CATEGORY(lcFrames)

enum class ExchangeEnd {
    Complete,      // a whole reply frame with the right checksum
    NotSent,       // no port open, a command text a frame cannot carry, or a
                   // request the device did not take
    Silence,       // nothing came before the time-out
    CutOff,        // part of a frame came, then the time-out
    WrongChecksum, // a whole frame whose checksum does not match
    PortFailed,    // the device is gone (unplugged, the far end closed)
    Flooded,       // more bytes came than a reply and the receive ring hold, and no frame
    Cancelled,     // given up on request (Ctrl+C, the window closed)
    OutOfTime,     // the cancellation's deadline passed (a port probe's)
    Overdue,       // bytes kept coming, and no reply frame had ended by the exchange's deadline
};

struct ExchangeDetail {
    QByteArray request;  // the command text, without its frame
    QByteArray received; // what came: the frame from its STX, or stray bytes, as the ring holds them
    ExchangeEnd end = ExchangeEnd::Complete;
    unsigned timeoutMs = 0;
    QString portFailure;     // the device's own words when the port failed
    qint64 lineBytes = 0;    // every byte that came during the exchange, the true count
    qint64 frameBytes = 0;   // of them, since the last STX (all of them when none came)
    unsigned deadlineMs = 0; // how long after the request the reply had to end
};

// Logs the reply's line on the frames category.
void LogReplyFrame(const ExchangeDetail &detail);
// Logs the request frame on the frames category as it goes out.
void LogRequestFrame(const QByteArray &frame, bool sent);

// One sentence for the operator; empty for a complete exchange. request
// names the request as the operator reads it ("H60 for block 8"): a body
// carries keys, which go only to the frames category. shown is what came
// (detail.received) as the sentence may show it: a reply can carry keys (a
// trailer's), which only the command layer can tell, so the caller masks
// them; counts and checksums come from detail.
QString ExchangeFailureText(const ExchangeDetail &detail, const QString &request, const QByteArray &shown);

} // namespace kavrel::link
