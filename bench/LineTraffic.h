#pragma once

// The frames an in-process emulator exchanged, taken from its frame log, and
// the least time they take on a serial line: a job's requests and replies
// both cross the line, each byte in 10 bits (start bit, 8 data bits, stop bit).

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QString>

#include <functional>

struct LineFrame {
    bool request = false; // "in": from the program to the reader
    QByteArray bytes;     // the whole frame, SOH or STX to CR
};

class LineTraffic {
public:
    // The emulator's frameLog: called on its serving thread once a request is
    // taken up and once its reply is sent.
    std::function<void(const QString &)> frameLog()
    {
        return [this](const QString &line) { take(line); };
    }

    // Frames logged so far; a position to count from.
    qsizetype mark() const
    {
        QMutexLocker lock(&mutex_);
        return frames_.size();
    }

    QList<LineFrame> frames(qsizetype from = 0) const
    {
        QMutexLocker lock(&mutex_);
        return frames_.mid(from);
    }

    // Bytes of the frames logged since the mark, both ways.
    qint64 bytesSince(qsizetype from) const
    {
        qint64 bytes = 0;
        for (const LineFrame &frame : frames(from))
            bytes += frame.bytes.size();
        return bytes;
    }

private:
    // "12:00:00.000 in  01 53 35 32 0D  <SOH>S52<CR>": the direction, then the
    // bytes in hexadecimal up to the two spaces before the text.
    void take(const QString &line)
    {
        static const QRegularExpression shape(QStringLiteral(R"(^\S+ (in|out) +([0-9A-F]{2}(?: [0-9A-F]{2})*))"));
        const QRegularExpressionMatch match = shape.match(line);
        if (!match.hasMatch())
            return;
        QMutexLocker lock(&mutex_);
        frames_.append({match.captured(1) == QLatin1String("in"), QByteArray::fromHex(match.captured(2).toLatin1())});
    }

    mutable QMutex mutex_;
    QList<LineFrame> frames_;
};

// The least time these bytes take on a line of this speed, in ms.
inline double WireMs(qint64 bytes, int baud)
{
    constexpr int BitsPerByte = 10;
    return double(bytes) * BitsPerByte * 1000.0 / baud;
}
