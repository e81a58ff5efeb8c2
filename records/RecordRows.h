#pragma once

#include "records/Record.h"
#include "records/RecordFilter.h"
#include "result/Result.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace kavrel::records {

class StoreConnection;

// How a Record lies in the table card_records.

// INSERT of one record with its values bound in order (RecordValues), giving
// back its id.
QString InsertRecordSql();
QVariantList RecordValues(const Record &record);
// Runs that INSERT: the record's id.
result::Result<qint64> InsertRecord(StoreConnection &connection, const Record &record, const QString &doing);
// What a failure to record a card says was being done: "cannot record card UID".
QString RecordingCard(const QString &uid);

// SELECT of whole records: the column list, then a row read back.
QString RecordColumnsSql();
Record RecordFromRow(const QSqlQuery &row);

// " WHERE ..." (or nothing) with the values it binds, in order.
struct FilterSql {
    QString where;
    QVariantList values;
};
FilterSql FilterClause(const RecordFilter &filter);

// A record the store can keep: refused (FailureKind::Input) without a UID
// (but a selftest, whose card may have stayed unseen), a station or its
// times, a restore without its template's SHA-256, and a card's issue
// without its job.
result::Check CheckStorable(const Record &record);

} // namespace kavrel::records
