#include "records/IssueRows.h"

#include "records/IssueTables.h"
#include "records/Record.h"
#include "records/Revocations.h"
#include "records/StoreConnection.h"

using kavrel::result::Check;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::records {

namespace {

QString now()
{
    return TimeText(QDateTime::currentDateTimeUtc());
}

RowTaking taken(IssueRow row, bool again)
{
    RowTaking taking;
    taking.row = std::move(row);
    taking.again = again;
    return taking;
}

RowTaking statusOnly(RowTaking::Status status)
{
    RowTaking taking;
    taking.status = status;
    return taking;
}

// The card's own row taken again (it failed part way).
Check takeAgain(StoreConnection &connection, qint64 jobId, const IssueRow &row, const QString &station,
                const QString &operatorName, const QString &doing)
{
    auto updated = connection.run(
        QStringLiteral("UPDATE issue_rows SET state = 'issuing', station = ?, operator = ?, changed_at = ? "
                       "WHERE job_id = ? AND number = ? AND uid = ?"),
        {station, operatorName, now(), jobId, row.number, row.uid}, doing);
    return updated.ok() ? Check() : Check(updated.failure());
}

// The first queued row taken for the card; false when none is queued.
Result<bool> takeNext(StoreConnection &connection, qint64 jobId, const QString &uid, const QString &station,
                      const QString &operatorName, const QString &doing)
{
    auto updated = connection.run(
        QStringLiteral("UPDATE issue_rows SET state = 'issuing', uid = ?, station = ?, operator = ?, changed_at = ? "
                       "WHERE job_id = ? AND state = 'queued' AND number = "
                       "(SELECT min(number) FROM issue_rows WHERE job_id = ? AND state = 'queued')"),
        {uid, station, operatorName, now(), jobId, jobId}, doing);
    if (!updated.ok())
        return updated.failure();
    return updated.value().numRowsAffected() == 1;
}

// Begins the transaction, finds the job in it and holds the job until the
// transaction ends, so that the stations change its rows one after the other:
// what a station read of them holds until it commits. SQLite's transaction
// holds the whole file already; PostgreSQL locks the job's row. The job's id.
Result<qint64> beginOnJob(WriteTransaction &transaction, StoreConnection &connection, const QString &job,
                          const QString &doing)
{
    if (const Check begun = transaction.begin(doing); !begun.ok())
        return begun.failure();
    const Result<qint64> id = IssueJobId(connection, job, doing);
    if (!id.ok() || connection.isSqlite())
        return id;
    const auto locked
        = connection.run(QStringLiteral("SELECT id FROM issue_jobs WHERE id = ? FOR UPDATE"), {id.value()}, doing);
    if (!locked.ok())
        return locked.failure();
    return id;
}

QString rowName(const QString &job, int number)
{
    return QStringLiteral("row %1 of job %2").arg(number).arg(job);
}

} // namespace

Result<RowTaking> TakeIssueRow(StoreConnection &connection, const QString &job, const QString &uid,
                               const QString &station, const QString &operatorName)
{
    if (uid.isEmpty() || station.isEmpty())
        return Refused(QStringLiteral("a row is taken for a card's UID at a station"));
    const QString doing = DoingOnJob(QStringLiteral("take a row for card %1 of").arg(uid), job);
    WriteTransaction transaction(connection);
    const Result<qint64> jobId = beginOnJob(transaction, connection, job, doing);
    if (!jobId.ok())
        return jobId.failure();
    const Result<std::optional<Revocation>> revoked = FindRevocation(connection, uid, doing);
    if (!revoked.ok())
        return revoked.failure();
    if (revoked.value()) {
        RowTaking refused = statusOnly(RowTaking::Status::Revoked);
        refused.revocation = revoked.value();
        return refused;
    }
    const Result<std::optional<IssueRow>> own = IssueRowOfCard(connection, jobId.value(), uid, doing);
    if (!own.ok())
        return own.failure();
    if (own.value() && own.value()->state == RowState::Issued) {
        RowTaking issued = statusOnly(RowTaking::Status::AlreadyIssued);
        issued.row = *own.value();
        return issued;
    }
    const bool again = own.value().has_value();
    if (again) {
        if (const Check took = takeAgain(connection, jobId.value(), *own.value(), station, operatorName, doing);
            !took.ok())
            return took.failure();
    } else {
        const Result<bool> took = takeNext(connection, jobId.value(), uid, station, operatorName, doing);
        if (!took.ok())
            return took.failure();
        if (!took.value())
            return statusOnly(RowTaking::Status::NoneLeft);
    }
    const Result<std::optional<IssueRow>> row = IssueRowOfCard(connection, jobId.value(), uid, doing);
    if (!row.ok())
        return row.failure();
    if (!row.value())
        return connection.failure(doing, QStringLiteral("the row taken is not there"));
    if (const Check committed = transaction.commit(doing); !committed.ok())
        return committed.failure();
    return taken(*row.value(), again);
}

Check FinishIssueRow(StoreConnection &connection, const QString &job, const IssueRow &row, bool issued)
{
    const QString doing = QStringLiteral("cannot record %1 of card %2").arg(rowName(job, row.number), row.uid);
    WriteTransaction transaction(connection);
    const Result<qint64> jobId = beginOnJob(transaction, connection, job, doing);
    if (!jobId.ok())
        return jobId.failure();
    auto updated = connection.run(
        QStringLiteral("UPDATE issue_rows SET state = ?, changed_at = ? "
                       "WHERE job_id = ? AND number = ? AND uid = ? AND state = 'issuing'"),
        {RowStateName(issued ? RowState::Issued : RowState::Failed), now(), jobId.value(), row.number, row.uid}, doing);
    if (!updated.ok())
        return updated.failure();
    if (updated.value().numRowsAffected() != 1)
        return Refused(QStringLiteral("%1: %2 is no longer being issued to card %3 (issue release gave it to the next "
                                      "card meanwhile?); lay the card again")
                           .arg(doing, rowName(job, row.number), row.uid));
    return transaction.commit(doing);
}

Result<IssueRow> ReleaseIssueRow(StoreConnection &connection, const QString &job, const QString &uid)
{
    const QString doing = DoingOnJob(QStringLiteral("release the row of card %1 in").arg(uid), job);
    WriteTransaction transaction(connection);
    const Result<qint64> jobId = beginOnJob(transaction, connection, job, doing);
    if (!jobId.ok())
        return jobId.failure();
    const Result<std::optional<IssueRow>> own = IssueRowOfCard(connection, jobId.value(), uid, doing);
    if (!own.ok())
        return own.failure();
    if (!own.value())
        return Refused(QStringLiteral("card %1 holds no row of job %2; issue manifest lists the rows and their cards")
                           .arg(uid, job));
    const IssueRow &row = *own.value();
    if (row.state == RowState::Issued)
        return Refused(QStringLiteral("%1 was issued to card %2, so it is not released; a card issued is revoked "
                                      "(records revoke %2 --reason TEXT) and its row re-issued (issue reissue %3 %4)")
                           .arg(rowName(job, row.number), uid, job)
                           .arg(row.number));
    auto updated = connection.run(
        QStringLiteral("UPDATE issue_rows SET state = 'queued', uid = NULL, station = NULL, operator = NULL, "
                       "changed_at = NULL WHERE job_id = ? AND number = ? AND uid = ?"),
        {jobId.value(), row.number, uid}, doing);
    if (!updated.ok())
        return updated.failure();
    if (const Check committed = transaction.commit(doing); !committed.ok())
        return committed.failure();
    return row;
}

Result<IssueRow> ReissueIssueRow(StoreConnection &connection, const QString &job, int number)
{
    const QString doing = QStringLiteral("cannot re-issue %1").arg(rowName(job, number));
    WriteTransaction transaction(connection);
    const Result<qint64> jobId = beginOnJob(transaction, connection, job, doing);
    if (!jobId.ok())
        return jobId.failure();
    const Result<std::optional<IssueRow>> found = IssueRowNumbered(connection, jobId.value(), number, doing);
    if (!found.ok())
        return found.failure();
    if (!found.value())
        return Refused(QStringLiteral("job %1 has no row %2; issue manifest lists its rows").arg(job).arg(number));
    const IssueRow &row = *found.value();
    if (row.state != RowState::Issued)
        return Refused(
            QStringLiteral("%1 is %2, not issued: only the row of a card issued and revoked since is re-issued")
                .arg(rowName(job, number), RowStateName(row.state)));
    const Result<std::optional<Revocation>> revoked = FindRevocation(connection, row.uid, doing);
    if (!revoked.ok())
        return revoked.failure();
    if (!revoked.value())
        return Refused(QStringLiteral("%1 is issued to card %2, which is not revoked; revoke the card first "
                                      "(records revoke %2 --reason TEXT)")
                           .arg(rowName(job, number), row.uid));
    auto last = connection.run(
        QStringLiteral("SELECT max(number), max(CASE WHEN reissues = ? THEN number END) FROM issue_rows "
                       "WHERE job_id = ?"),
        {number, jobId.value()}, doing);
    if (!last.ok())
        return last.failure();
    QSqlQuery numbers = std::move(last).value();
    if (!numbers.next())
        return connection.failure(doing, QStringLiteral("the store did not count the job's rows"));
    IssueRow reissue;
    reissue.number = numbers.value(0).toInt() + 1;
    reissue.values = row.values;
    reissue.sequence = row.sequence;
    reissue.reissues = number;
    const bool reissuedAlready = !numbers.isNull(1);
    const int reissuedAs = numbers.value(1).toInt();
    numbers.finish();
    if (reissuedAlready)
        return Refused(QStringLiteral("%1 was re-issued already, as row %2").arg(rowName(job, number)).arg(reissuedAs));
    auto inserted = connection.run(
        QStringLiteral("INSERT INTO issue_rows (job_id, number, row_values, sequence_number, state, reissues) "
                       "VALUES (?, ?, ?, ?, 'queued', ?)"),
        {jobId.value(), reissue.number, RowValuesText(row.values), row.sequence, number}, doing);
    if (!inserted.ok())
        return inserted.failure();
    if (const Check committed = transaction.commit(doing); !committed.ok())
        return committed.failure();
    return reissue;
}

} // namespace kavrel::records
