#pragma once

#include <QByteArray>

namespace kavrel::protocol {

// What an exchange leaves behind for the judge: whether a complete frame with
// the right checksum came, its length with STX and CR (rxCount) and the frame
// as text, positions counted from 1.
struct [[nodiscard]] Reply {
    bool exchanged = false;
    int rxCount = 0;
    QByteArray text;
};

// Characters from position (counted from 1) on: cut at the end of the text,
// empty when they start past it.
inline QByteArray Field(const QByteArray &text, int position, int length)
{
    return text.mid(position - 1, length);
}

} // namespace kavrel::protocol
