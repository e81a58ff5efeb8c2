#pragma once

#include "card/DumpFile.h"

#include <QString>

#include <optional>

namespace kavrel::card {

// The JSON object other MIFARE tools exchange ("FileType" "mfc v2"; "mfcard"
// and "mfc v3" are read too): "Card" (UID, ATQA, SAK), "blocks" ("0" to
// "255", 32 hexadecimal digits each) and "SectorKeys". Unknown bytes are 00
// there; the key "KavrelUnknownBytes" lists them per block so that a round
// trip keeps them unknown.
DumpLoad ParseJsonDump(const QByteArray &contents, const QString &fileName);
QByteArray FormatJsonDump(const CardImage &image);

// The words for a file whose "Card" UID is not the UID in its block 0, which
// is the one the tool takes; none when they agree or either is missing.
std::optional<QString> JsonCardUidDisagreement(const QByteArray &contents, const CardImage &image);

} // namespace kavrel::card
