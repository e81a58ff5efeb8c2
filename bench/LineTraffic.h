#pragma once

// The frames an in-process emulator exchanged, taken from its frame log, and
// the least time they take on a serial line: a job's requests and replies
// both cross the line, each byte in 10 bits (start bit, 8 data bits, stop bit).

#include "tests/support/FrameLogLine.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <functional>

class LineTraffic {
public:
    LineTraffic() { clock_.start(); }

    // The emulator's frameLog: called on its serving thread once a request is
    // taken up and once its reply is sent.
    std::function<void(const QString &)> frameLog()
    {
        return [this](const QString &line) {
            if (const auto frame = ParseFrameLogLine(line)) {
                QMutexLocker lock(&mutex_);
                frames_.append(*frame);
                atMs_.append(double(clock_.nsecsElapsed()) / 1e6);
            }
        };
    }

    // Now on the clock atMs() reads, for setting a moment of the job against
    // the frames' times.
    double nowMs() const { return double(clock_.nsecsElapsed()) / 1e6; }

    // Frames logged so far; a position to count from.
    qsizetype mark() const
    {
        QMutexLocker lock(&mutex_);
        return frames_.size();
    }

    QList<LoggedFrame> frames(qsizetype from = 0) const
    {
        QMutexLocker lock(&mutex_);
        return frames_.mid(from);
    }

    // When the emulator logged frame i (a request once taken up, a reply once
    // sent), in ms on a monotonic clock.
    double atMs(qsizetype i) const
    {
        QMutexLocker lock(&mutex_);
        return atMs_.value(i);
    }

    // Bytes of the frames logged since the mark, both ways.
    qint64 bytesSince(qsizetype from) const
    {
        qint64 bytes = 0;
        for (const LoggedFrame &frame : frames(from))
            bytes += frame.bytes.size();
        return bytes;
    }

private:
    QElapsedTimer clock_;
    mutable QMutex mutex_;
    QList<LoggedFrame> frames_;
    QList<double> atMs_;
};

// The least time these bytes take on a line of this speed, in ms.
inline double WireMs(qint64 bytes, int baud)
{
    constexpr int BitsPerByte = 10;
    return double(bytes) * BitsPerByte * 1000.0 / baud;
}
