#include "records/RecordStore.h"

#include "records/Claims.h"
#include "records/IssueJobs.h"
#include "records/IssueRows.h"
#include "records/IssueTables.h"
#include "records/RecordRows.h"
#include "records/Revocations.h"
#include "records/Schema.h"
#include "records/StoreConnection.h"
#include "records/StoreFailure.h"
#include "records/StoreThread.h"

#include <limits>

using kavrel::result::Check;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace kavrel::records {

namespace {

const QString ReadingRecords = QStringLiteral("cannot read the records");

// A part of a listing: one call's worth, however many records there are.
constexpr int RecordsAPart = 1000;

Result<QList<Record>> nextRecords(StoreConnection &connection)
{
    QList<Record> records;
    const Result<bool> read = connection.readRows(
        RecordsAPart, [&records](const QSqlQuery &row) { records.append(RecordFromRow(row)); }, ReadingRecords);
    if (!read.ok())
        return read.failure();
    return records;
}

} // namespace

RecordStore::RecordStore(std::unique_ptr<StoreThread> thread, const StoreOptions &options)
    : thread_(std::move(thread))
    , options_(options)
{}

RecordStore::~RecordStore() = default;

Result<std::unique_ptr<RecordStore>> RecordStore::Open(const StoreUrl &url, const StoreOptions &options)
{
    auto thread = std::make_unique<StoreThread>(url, options.waits);
    if (const Check opened = thread->open(); !opened.ok())
        return opened.failure();
    const Check schema = thread->call<void>(QStringLiteral("cannot prepare its tables"), PrepareSchema);
    if (!schema.ok())
        return schema.failure();
    return std::unique_ptr<RecordStore>(new RecordStore(std::move(thread), options));
}

Result<std::unique_ptr<RecordStore>> RecordStore::OpenExisting(const StoreUrl &url, const StoreOptions &options)
{
    auto thread = std::make_unique<StoreThread>(url, options.waits);
    if (const Check opened = thread->open(StoreConnection::Access::Existing); !opened.ok())
        return opened.failure();
    const Check schema = thread->call<void>(QStringLiteral("cannot read it"), CheckSchema);
    if (!schema.ok())
        return schema.failure();
    return std::unique_ptr<RecordStore>(new RecordStore(std::move(thread), options));
}

const StoreUrl &RecordStore::url() const
{
    return thread_->url();
}

bool RecordStore::usable() const
{
    return thread_->usable();
}

Result<ClaimOutcome> RecordStore::claim(const Record &draft, bool repeat)
{
    return thread_->call<ClaimOutcome>(
        ClaimingCard(draft.uid), [draft, repeat, staleAfter = options_.staleClaimAge](StoreConnection &connection) {
            return ClaimCard(connection, draft, repeat, staleAfter);
        });
}

Result<qint64> RecordStore::finish(const Claim &claim, const Record &record)
{
    return thread_->call<qint64>(RecordingCard(claim.uid), [claim, record](StoreConnection &connection) {
        return FinishClaim(connection, claim, record);
    });
}

Result<qint64> RecordStore::insert(const Record &record)
{
    if (const Check storable = CheckStorable(record); !storable.ok())
        return storable.failure();
    const QString doing = RecordingCard(record.uid);
    return thread_->call<qint64>(
        doing, [record, doing](StoreConnection &connection) { return InsertRecord(connection, record, doing); });
}

Check RecordStore::insertMany(const QList<Record> &records)
{
    for (const Record &record : records)
        if (const Check storable = CheckStorable(record); !storable.ok())
            return storable;
    const QString doing = QStringLiteral("cannot add %1 records").arg(records.size());
    return thread_->call<void>(doing, [records, doing](StoreConnection &connection) -> Check {
        WriteTransaction transaction(connection);
        if (const Check begun = transaction.begin(doing); !begun.ok())
            return begun;
        auto prepared = connection.prepare(InsertRecordSql(), doing);
        if (!prepared.ok())
            return prepared.failure();
        QSqlQuery insert = std::move(prepared).value();
        for (const Record &record : records) {
            if (const Check done = connection.execute(insert, RecordValues(record), doing); !done.ok())
                return done;
            insert.finish();
        }
        return transaction.commit(doing);
    });
}

Check RecordStore::forEach(const RecordFilter &filter, const std::function<void(const Record &)> &visit)
{
    const FilterSql where = FilterClause(filter);
    QString sql = QStringLiteral("SELECT %1 FROM card_records%2 ORDER BY started_at DESC, id DESC")
                      .arg(RecordColumnsSql(), where.where);
    if (filter.limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(filter.limit);
    Result<QList<Record>> part = thread_->call<QList<Record>>(
        ReadingRecords, [sql, values = where.values](StoreConnection &connection) -> Result<QList<Record>> {
            if (const Check started = connection.startReading(sql, values, ReadingRecords); !started.ok())
                return started.failure();
            return nextRecords(connection);
        });
    for (;;) {
        if (!part.ok())
            return part.failure();
        for (const Record &record : part.value())
            visit(record);
        if (part.value().size() < RecordsAPart)
            return {};
        // A long listing gives way to the stop flag between its parts: the
        // moment a call gets once the flag is set is for keeping records.
        if (options_.waits.stop && options_.waits.stop->load())
            return StoreFailure(url(), ReadingRecords, QStringLiteral("interrupted"), options_.waits.busy,
                                FailureKind::Interrupted);
        part = thread_->call<QList<Record>>(ReadingRecords, nextRecords);
    }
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
    const QString sql
        = QStringLiteral("SELECT station, job, outcome, uid, reader_serial, started_at, ended_at FROM card_records%1")
              .arg(where.where);
    return thread_->call<QList<SummaryRow>>(
        ReadingRecords, [sql, values = where.values](StoreConnection &connection) -> Result<QList<SummaryRow>> {
            SummaryTally tally;
            if (const Check started = connection.startReading(sql, values, ReadingRecords); !started.ok())
                return started.failure();
            const Result<bool> read = connection.readRows(
                std::numeric_limits<int>::max(),
                [&tally](const QSqlQuery &row) {
                    const std::optional<RecordJob> job = JobNamed(row.value(1).toString());
                    const std::optional<RecordOutcome> outcome = OutcomeNamed(row.value(2).toString());
                    if (!job || !outcome)
                        return;
                    Record record;
                    record.station = row.value(0).toString();
                    record.job = *job;
                    record.outcome = *outcome;
                    record.uid = row.value(3).toString();
                    record.readerSerial = row.value(4).toString();
                    record.startedAt = TimeFromText(row.value(5).toString());
                    record.endedAt = TimeFromText(row.value(6).toString());
                    tally.add(record);
                },
                ReadingRecords);
            if (!read.ok())
                return read.failure();
            return tally.rows();
        });
}

Result<qint64> RecordStore::createIssueJob(const IssueJob &job, const QList<QHash<QString, QString>> &rows)
{
    return thread_->call<qint64>(
        DoingOnJob(QStringLiteral("make"), job.name),
        [job, rows](StoreConnection &connection) { return CreateIssueJob(connection, job, rows); });
}

Result<IssueJob> RecordStore::issueJob(const QString &name)
{
    return thread_->call<IssueJob>(DoingOnJob(QStringLiteral("read"), name),
                                   [name](StoreConnection &connection) { return ReadIssueJob(connection, name); });
}

Result<IssueJobStatus> RecordStore::issueJobStatus(const QString &name)
{
    const QString doing = DoingOnJob(QStringLiteral("count the rows of"), name);
    return thread_->call<IssueJobStatus>(doing, [name, doing](StoreConnection &connection) -> Result<IssueJobStatus> {
        const Result<QList<IssueJobStatus>> statuses = ReadIssueJobStatuses(connection, name);
        if (!statuses.ok())
            return statuses.failure();
        if (statuses.value().isEmpty())
            return connection.failure(doing, QStringLiteral("it is gone"));
        return statuses.value().first();
    });
}

Result<QList<IssueJobStatus>> RecordStore::issueJobs()
{
    return thread_->call<QList<IssueJobStatus>>(
        QStringLiteral("cannot list the issue jobs"),
        [](StoreConnection &connection) { return ReadIssueJobStatuses(connection, std::nullopt); });
}

Result<RowTaking> RecordStore::takeIssueRow(const QString &job, const QString &uid, const QString &station,
                                            const QString &operatorName)
{
    return thread_->call<RowTaking>(DoingOnJob(QStringLiteral("take a row for card %1 of").arg(uid), job),
                                    [job, uid, station, operatorName](StoreConnection &connection) {
                                        return TakeIssueRow(connection, job, uid, station, operatorName);
                                    });
}

Check RecordStore::finishIssueRow(const QString &job, const IssueRow &row, bool issued)
{
    return thread_->call<void>(
        DoingOnJob(QStringLiteral("record the row of card %1 in").arg(row.uid), job),
        [job, row, issued](StoreConnection &connection) { return FinishIssueRow(connection, job, row, issued); });
}

Result<IssueRow> RecordStore::releaseIssueRow(const QString &job, const QString &uid)
{
    return thread_->call<IssueRow>(
        DoingOnJob(QStringLiteral("release the row of card %1 in").arg(uid), job),
        [job, uid](StoreConnection &connection) { return ReleaseIssueRow(connection, job, uid); });
}

Result<IssueRow> RecordStore::reissueIssueRow(const QString &job, int number)
{
    return thread_->call<IssueRow>(
        DoingOnJob(QStringLiteral("re-issue row %1 of").arg(number), job),
        [job, number](StoreConnection &connection) { return ReissueIssueRow(connection, job, number); });
}

Result<IssueManifest> RecordStore::issueManifest(const QString &job)
{
    return thread_->call<IssueManifest>(
        DoingOnJob(QStringLiteral("read the rows of"), job),
        [job](StoreConnection &connection) { return ReadIssueManifest(connection, job); });
}

Result<Revocation> RecordStore::revoke(const Revocation &revocation)
{
    return thread_->call<Revocation>(
        QStringLiteral("cannot revoke card %1").arg(revocation.uid),
        [revocation](StoreConnection &connection) { return RevokeCard(connection, revocation); });
}

Result<QList<Revocation>> RecordStore::revocations()
{
    return thread_->call<QList<Revocation>>(QStringLiteral("cannot read the revoked cards"), ReadRevocations);
}

} // namespace kavrel::records
