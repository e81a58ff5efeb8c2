#pragma once

#include "records/ExportFile.h"
#include "result/Result.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace kavrel::records {

// A card that is never issued again (lost, stolen, returned): no job gives it
// a row and no batch restore writes it.
struct Revocation {
    QString uid;
    QDateTime revokedAt; // UTC
    QString reason;
    QString station;
    QString operatorName;
};

// "card 1A2B3C4D was revoked on 2026-12-16 10:42 UTC at station-A by alice: lost"
QString RevocationText(const Revocation &revocation);

// The hot list's fields: uid, revokedAt (ISO 8601, UTC), reason, station,
// operator; as a JSON object and as CSV columns.
QJsonObject RevocationJson(const Revocation &revocation);
QStringList RevocationCsvHeader();
QStringList RevocationCsvRow(const Revocation &revocation);

// Writes the hot list, the revoked cards for the readers' stop lists, to
// path ("-" for standard output), a file replaced whole once every card is
// written. The number of cards written.
result::Result<qint64> WriteHotList(const QList<Revocation> &revocations, const QString &path, ExportFormat format);

} // namespace kavrel::records
