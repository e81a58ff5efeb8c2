#pragma once

#include "protocol/Namespace.h"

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

// Why a reply was refused, in the order the judging steps run. OutOfStep: a
// complete reply whose command letter (position 2) is not the request's, so it
// answers another request, an earlier one that was given up on.
enum class Refusal { None, Exchange, OutOfStep, Length, Status, Echo };

template <typename Fields>
struct [[nodiscard]] Judged {
    Refusal refusal = Refusal::None;
    Fields fields{};

    bool accepted() const { return refusal == Refusal::None; }
};

} // namespace kavrel::protocol
