#pragma once

#include "protocol/Namespace.h"
#include "protocol/Reply.h"

#include <QByteArray>
#include <QString>

namespace kavrel::protocol {

// The replies that have a judge which can refuse them.
enum class ReplyKind { SerialNumber, CardId, ReadBlock, WriteBlock, WriteTrailer, ReadSector, ReadSectorRun };

// Why the judge of that kind refuses the reply, in one sentence for the
// operator: a reply to another command, the reader's refusal with its status
// (a full-length reply, or the short STX-letter-status reply), the reply's
// length beside the length the command's reply has, or the echo beside what
// was sent (sent: the block data, or the trailer tail). subject names what the
// command was for ("for block 8"). Empty when the judge accepts the reply or
// the exchange itself failed, which the link tells. The reader's statuses
// have no documented meanings, so none is given here.
QString RefusalText(ReplyKind kind, const Reply &reply, const QByteArray &sent = {}, const QString &subject = {});

} // namespace kavrel::protocol
