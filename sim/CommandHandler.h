#pragma once

#include "sim/Card.h"
#include "sim/ReaderReply.h"

#include <QString>

#include <optional>

namespace kavrel::sim {

struct ReaderIdentity {
    QByteArray serialNumber; // 8 characters, the reply to S
    QByteArray version;      // 16 characters, the reply to V
};

struct Handled {
    ReaderReply reply;
    QString warning; // set when a write locked a sector
};

// Carries out one command body on the card in the field (null: no card). The
// whole body is checked before the card is touched, so a refused command
// changes nothing.
Handled HandleCommand(const QByteArray &body, const ReaderIdentity &identity, Card *card);

// G, H, I, N and O look for the card in the field; S and V do not.
bool IsCardCommand(const QByteArray &body);
// The block that a well-formed block write (I60) writes to; none for any other body.
std::optional<int> BlockWrittenBy(const QByteArray &body);

} // namespace kavrel::sim
