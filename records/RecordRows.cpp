#include "records/RecordRows.h"

#include "records/StoreConnection.h"

#include <QMetaType>
#include <QStringList>

using kavrel::result::Check;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::records {

namespace {

const QStringList Columns{"uid",       "job",           "template_name",  "template_sha256", "station",
                          "operator",  "reader_serial", "reader_version", "started_at",      "ended_at",
                          "outcome",   "written",       "may_be_written", "failed",          "skipped",
                          "not_tried", "exchanges",     "dump_file",      "tool_version",    "refers_to",
                          "reissue",   "reply_bytes",   "reason",         "failed_step",     "issue_job",
                          "issue_row", "master_key_id"};

QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

QVariant countOrNull(const std::optional<BlockCounts> &counts, int BlockCounts::*count)
{
    return counts ? QVariant((*counts).*count) : QVariant(QMetaType::fromType<int>());
}

} // namespace

QString InsertRecordSql()
{
    QStringList marks;
    for (int i = 0; i < Columns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO card_records (%1) VALUES (%2) RETURNING id")
        .arg(Columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

QVariantList RecordValues(const Record &record)
{
    // A selftest that saw no card keeps an empty UID: a null one binds as NULL.
    return {record.uid.isNull() ? QStringLiteral("") : record.uid,
            JobName(record.job),
            textOrNull(record.templateName),
            textOrNull(record.templateSha256),
            record.station,
            record.operatorName,
            textOrNull(record.readerSerial),
            textOrNull(record.readerVersion),
            TimeText(record.startedAt),
            TimeText(record.endedAt),
            OutcomeName(record.outcome),
            countOrNull(record.counts, &BlockCounts::written),
            countOrNull(record.counts, &BlockCounts::mayBeWritten),
            countOrNull(record.counts, &BlockCounts::failed),
            countOrNull(record.counts, &BlockCounts::skipped),
            countOrNull(record.counts, &BlockCounts::notTried),
            record.exchanges,
            textOrNull(record.dumpFile),
            textOrNull(record.toolVersion),
            record.refersTo ? QVariant(*record.refersTo) : QVariant(QMetaType::fromType<qlonglong>()),
            record.reissue ? 1 : 0,
            record.replyBytes,
            textOrNull(record.reason),
            textOrNull(record.failedStep),
            textOrNull(record.issueJob),
            record.issueRow ? QVariant(*record.issueRow) : QVariant(QMetaType::fromType<int>()),
            textOrNull(record.masterKeyId)};
}

Result<qint64> InsertRecord(StoreConnection &connection, const Record &record, const QString &doing)
{
    auto inserted = connection.run(InsertRecordSql(), RecordValues(record), doing);
    if (!inserted.ok())
        return inserted.failure();
    QSqlQuery row = std::move(inserted).value();
    if (!row.next())
        return connection.failure(doing, QStringLiteral("the store gave no id for the record"));
    const qint64 id = row.value(0).toLongLong();
    row.finish();
    return id;
}

QString RecordingCard(const QString &uid)
{
    return QStringLiteral("cannot record card %1").arg(uid);
}

QString RecordColumnsSql()
{
    return QStringLiteral("id, ") + Columns.join(QStringLiteral(", "));
}

Record RecordFromRow(const QSqlQuery &row)
{
    Record record;
    record.id = row.value(0).toLongLong();
    record.uid = row.value(1).toString();
    record.job = JobNamed(row.value(2).toString()).value_or(RecordJob::Restore);
    record.templateName = row.value(3).toString();
    record.templateSha256 = row.value(4).toString();
    record.station = row.value(5).toString();
    record.operatorName = row.value(6).toString();
    record.readerSerial = row.value(7).toString();
    record.readerVersion = row.value(8).toString();
    record.startedAt = TimeFromText(row.value(9).toString());
    record.endedAt = TimeFromText(row.value(10).toString());
    record.outcome = OutcomeNamed(row.value(11).toString()).value_or(RecordOutcome::Failed);
    if (!row.isNull(12))
        record.counts = BlockCounts{row.value(12).toInt(), row.value(13).toInt(), row.value(14).toInt(),
                                    row.value(15).toInt(), row.value(16).toInt()};
    record.exchanges = row.value(17).toInt();
    record.dumpFile = row.value(18).toString();
    record.toolVersion = row.value(19).toString();
    if (!row.isNull(20))
        record.refersTo = row.value(20).toLongLong();
    record.reissue = row.value(21).toInt() != 0;
    // Null in a record made before the store kept them.
    record.replyBytes = row.value(22).toLongLong();
    record.reason = row.value(23).toString();
    record.failedStep = row.value(24).toString();
    record.issueJob = row.value(25).toString();
    if (!row.isNull(26))
        record.issueRow = row.value(26).toInt();
    record.masterKeyId = row.value(27).toString();
    return record;
}

FilterSql FilterClause(const RecordFilter &filter)
{
    QStringList conditions;
    FilterSql sql;
    if (!filter.uid.isEmpty()) {
        conditions << QStringLiteral("uid = ?");
        sql.values << filter.uid;
    }
    if (filter.job) {
        conditions << QStringLiteral("job = ?");
        sql.values << JobName(*filter.job);
    }
    if (!filter.readerSerial.isEmpty()) {
        conditions << QStringLiteral("reader_serial = ?");
        sql.values << filter.readerSerial;
    }
    if (!filter.station.isEmpty()) {
        conditions << QStringLiteral("station = ?");
        sql.values << filter.station;
    }
    if (filter.since.isValid()) {
        conditions << QStringLiteral("started_at >= ?");
        sql.values << TimeText(filter.since);
    }
    if (!conditions.isEmpty())
        sql.where = QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return sql;
}

Check CheckStorable(const Record &record)
{
    // A selftest tests the reader: its card may have stayed unseen.
    const bool uidMissing = record.uid.isEmpty() && record.job != RecordJob::Selftest;
    if (uidMissing || record.station.isEmpty() || !record.startedAt.isValid() || !record.endedAt.isValid())
        return Refused(QStringLiteral("a record needs the card's UID, the station and its start and end times"));
    if (record.job == RecordJob::Restore && record.templateSha256.isEmpty())
        return Refused(
            QStringLiteral("the record of a restore of card %1 needs its template's SHA-256").arg(record.uid));
    if (record.job == RecordJob::Issue && record.issueJob.isEmpty())
        return Refused(QStringLiteral("the record of card %1's issue needs its job").arg(record.uid));
    return {};
}

} // namespace kavrel::records
