#pragma once

#include "sim/Card.h"
#include "sim/Namespace.h"
#include "sim/ReaderReply.h"

#include <QString>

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

} // namespace kavrel::sim
