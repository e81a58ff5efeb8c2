#pragma once

#include <QByteArray>
#include <QList>

namespace kavrel::sim {

// Cuts standard input into lines. A line longer than MaxLineBytes is dropped
// whole, however long it goes on, so no input can grow the buffer.
class InputLines {
public:
    static constexpr int MaxLineBytes = 256;

    struct Taken {
        QList<QByteArray> lines; // complete lines, without their newline
        int droppedLines = 0;    // over-long lines that ended in these bytes
    };
    Taken take(const QByteArray &bytes);

    // Bytes of the over-long line being dropped so far; 0 when none is.
    qint64 droppingFor() const { return dropping_; }

private:
    QByteArray line_;
    qint64 dropping_ = 0;
};

} // namespace kavrel::sim
