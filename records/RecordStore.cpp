#include "records/RecordStore.h"

#include "records/Claims.h"
#include "records/RecordRows.h"
#include "records/Schema.h"
#include "records/StoreConnection.h"

using kavrel::result::Check;
using kavrel::result::Result;

namespace kavrel::records {

RecordStore::RecordStore(std::unique_ptr<StoreConnection> connection, const StoreOptions &options)
    : connection_(std::move(connection))
    , options_(options)
{}

RecordStore::~RecordStore() = default;

Result<std::unique_ptr<RecordStore>> RecordStore::Open(const StoreUrl &url, const StoreOptions &options)
{
    auto connection = StoreConnection::Open(url, options.busyTimeout);
    if (!connection.ok())
        return connection.failure();
    std::unique_ptr<RecordStore> store(new RecordStore(std::move(connection).value(), options));
    if (const Check schema = PrepareSchema(*store->connection_); !schema.ok())
        return schema.failure();
    return store;
}

Result<std::unique_ptr<RecordStore>> RecordStore::OpenExisting(const StoreUrl &url, const StoreOptions &options)
{
    auto connection = StoreConnection::Open(url, options.busyTimeout, StoreConnection::Access::Existing);
    if (!connection.ok())
        return connection.failure();
    std::unique_ptr<RecordStore> store(new RecordStore(std::move(connection).value(), options));
    if (const Check schema = CheckSchema(*store->connection_); !schema.ok())
        return schema.failure();
    return store;
}

const StoreUrl &RecordStore::url() const
{
    return connection_->url();
}

Result<ClaimOutcome> RecordStore::claim(const Record &draft, bool repeat)
{
    return ClaimCard(*connection_, draft, repeat, options_.staleClaimAge);
}

Result<qint64> RecordStore::finish(const Claim &claim, const Record &record)
{
    return FinishClaim(*connection_, claim, record);
}

Result<qint64> RecordStore::insert(const Record &record)
{
    if (const Check storable = CheckStorable(record); !storable.ok())
        return storable.failure();
    auto inserted = connection_->run(InsertRecordSql(), RecordValues(record),
                                     QStringLiteral("cannot record card %1").arg(record.uid));
    if (!inserted.ok())
        return inserted.failure();
    QSqlQuery row = std::move(inserted).value();
    if (!row.next())
        return connection_->failure(QStringLiteral("cannot record card %1").arg(record.uid),
                                    QStringLiteral("the store gave no id for the record"));
    return row.value(0).toLongLong();
}

Check RecordStore::insertMany(const QList<Record> &records)
{
    for (const Record &record : records)
        if (const Check storable = CheckStorable(record); !storable.ok())
            return storable;
    const QString doing = QStringLiteral("cannot add %1 records").arg(records.size());
    WriteTransaction transaction(*connection_);
    if (const Check begun = transaction.begin(doing); !begun.ok())
        return begun;
    auto prepared = connection_->prepare(InsertRecordSql(), doing);
    if (!prepared.ok())
        return prepared.failure();
    QSqlQuery insert = std::move(prepared).value();
    for (const Record &record : records) {
        if (const Check done = connection_->execute(insert, RecordValues(record), doing); !done.ok())
            return done;
        insert.finish();
    }
    return transaction.commit(doing);
}

Check RecordStore::forEach(const RecordFilter &filter, const std::function<void(const Record &)> &visit)
{
    const FilterSql where = FilterClause(filter);
    QString sql = QStringLiteral("SELECT %1 FROM card_records%2 ORDER BY started_at DESC, id DESC")
                      .arg(RecordColumnsSql(), where.where);
    if (filter.limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(filter.limit);
    auto read = connection_->run(sql, where.values, QStringLiteral("cannot read the records"));
    if (!read.ok())
        return read.failure();
    QSqlQuery rows = std::move(read).value();
    while (rows.next())
        visit(RecordFromRow(rows));
    if (rows.lastError().isValid())
        return connection_->failure(QStringLiteral("cannot read the records"), rows.lastError());
    return {};
}

Result<QList<Record>> RecordStore::list(const RecordFilter &filter)
{
    QList<Record> records;
    if (const Check read = forEach(filter, [&records](const Record &record) { records.append(record); }); !read.ok())
        return read.failure();
    return records;
}

Result<QList<SummaryRow>> RecordStore::summary(const RecordFilter &filter)
{
    const FilterSql where = FilterClause(filter);
    auto read = connection_->run(
        QStringLiteral("SELECT station, job, outcome, uid, reader_serial, started_at, ended_at FROM card_records%1")
            .arg(where.where),
        where.values, QStringLiteral("cannot read the records"));
    if (!read.ok())
        return read.failure();
    QSqlQuery rows = std::move(read).value();
    SummaryTally tally;
    while (rows.next()) {
        const std::optional<RecordJob> job = JobNamed(rows.value(1).toString());
        const std::optional<RecordOutcome> outcome = OutcomeNamed(rows.value(2).toString());
        if (!job || !outcome)
            continue;
        Record record;
        record.station = rows.value(0).toString();
        record.job = *job;
        record.outcome = *outcome;
        record.uid = rows.value(3).toString();
        record.readerSerial = rows.value(4).toString();
        record.startedAt = TimeFromText(rows.value(5).toString());
        record.endedAt = TimeFromText(rows.value(6).toString());
        tally.add(record);
    }
    if (rows.lastError().isValid())
        return connection_->failure(QStringLiteral("cannot read the records"), rows.lastError());
    return tally.rows();
}

} // namespace kavrel::records
