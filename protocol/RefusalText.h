#pragma once

#include "Reply.h"

#include <QByteArray>
#include <QString>

// The replies that have a judge which can refuse them.
enum class ReplyKind { SerialNumber, CardId, ReadBlock, WriteBlock, WriteTrailer, ReadSector, ReadSectorRun };

// Why the judge of that kind refuses the reply, in one sentence for the
// operator: the reply's length beside the length the command's reply has, the
// status the reader gave, or the echo beside what was sent (sent: the block
// data, or the trailer tail). Empty when the judge accepts the reply or the
// exchange itself failed, which the link tells.
QString RefusalText(ReplyKind kind, const Reply &reply, const QByteArray &sent = {});
