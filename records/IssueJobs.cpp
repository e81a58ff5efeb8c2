#include "records/IssueJobs.h"

#include "records/IssueTables.h"
#include "records/Record.h"
#include "records/StoreConnection.h"
#include "result/PrintableText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaType>

using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::PrintableText;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::records {

namespace {

QString columnsText(const QStringList &columns)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(columns)).toJson(QJsonDocument::Compact));
}

Check creatable(const IssueJob &job, const QList<QHash<QString, QString>> &rows)
{
    if (job.name.isEmpty() || job.templateBytes.isEmpty() || job.templateSha256.isEmpty() || job.station.isEmpty()
        || !job.createdAt.isValid())
        return Refused(QStringLiteral("an issue job needs a name, its template's bytes and SHA-256, the station and "
                                      "its time"));
    if (rows.isEmpty())
        return Refused(QStringLiteral("job %1 has no rows; a job issues one card a row").arg(job.name));
    return {};
}

// Rows go in this many to a statement, so that a job of many rows is made
// in few round trips to a server however far away it is.
constexpr int RowsAStatement = 100;

// The rows from first on, RowsAStatement at most, queued.
Check insertRows(StoreConnection &connection, qint64 jobId, const QList<QHash<QString, QString>> &rows, int first,
                 const QString &doing)
{
    QStringList marks;
    QVariantList values;
    for (int number = first; number < rows.size() && number < first + RowsAStatement; ++number) {
        marks << QStringLiteral("(?, ?, ?, ?, 'queued')");
        values << jobId << number << RowValuesText(rows.at(number)) << number;
    }
    const auto inserted = connection.run(
        QStringLiteral("INSERT INTO issue_rows (job_id, number, row_values, sequence_number, state) VALUES %1")
            .arg(marks.join(QStringLiteral(", "))),
        values, doing);
    return inserted.ok() ? Check() : Check(inserted.failure());
}

// The refusal of a name taken, or the failure to read who took it.
Failure nameTaken(StoreConnection &connection, const QString &name, const QString &doing)
{
    auto read = connection.run(QStringLiteral("SELECT created_at, station, operator FROM issue_jobs WHERE name = ?"),
                               {name}, doing);
    if (!read.ok())
        return read.failure();
    QSqlQuery row = std::move(read).value();
    const QString made = row.next()
        ? QStringLiteral(" (made on %1 UTC at %2 by %3)")
              .arg(TimeFromText(row.value(0).toString()).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                   row.value(1).toString(), row.value(2).toString())
        : QString();
    // Who made it is another station's text, shown escaped.
    return Refused(QStringLiteral("records store %1: there is a job %2 already%3; give this one another name")
                       .arg(connection.url().display(), name, PrintableText(made)));
}

} // namespace

Result<qint64> CreateIssueJob(StoreConnection &connection, const IssueJob &job,
                              const QList<QHash<QString, QString>> &rows)
{
    if (const Check usable = creatable(job, rows); !usable.ok())
        return usable.failure();
    const QString doing = DoingOnJob(QStringLiteral("make"), job.name);
    WriteTransaction transaction(connection);
    if (const Check begun = transaction.begin(doing); !begun.ok())
        return begun.failure();
    auto inserted = connection.run(
        QStringLiteral("INSERT INTO issue_jobs (name, template_name, template_format, template_bytes, "
                       "template_sha256, fields, row_columns, master_key_id, created_at, station, operator) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (name) DO NOTHING RETURNING id"),
        {job.name, job.templateName, job.templateFormat, job.templateBytes, job.templateSha256, job.fieldsText,
         columnsText(job.columns),
         job.masterKeyId.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(job.masterKeyId),
         TimeText(job.createdAt), job.station, job.operatorName},
        doing);
    if (!inserted.ok())
        return inserted.failure();
    QSqlQuery made = std::move(inserted).value();
    if (!made.next()) {
        made.finish();
        return nameTaken(connection, job.name, doing);
    }
    const qint64 id = made.value(0).toLongLong();
    made.finish();
    for (int first = 0; first < rows.size(); first += RowsAStatement)
        if (const Check added = insertRows(connection, id, rows, first, doing); !added.ok())
            return added.failure();
    if (const Check committed = transaction.commit(doing); !committed.ok())
        return committed.failure();
    return id;
}

Result<IssueJob> ReadIssueJob(StoreConnection &connection, const QString &name)
{
    const QString doing = DoingOnJob(QStringLiteral("read"), name);
    const Result<qint64> id = IssueJobId(connection, name, doing);
    if (!id.ok())
        return id.failure();
    auto read = connection.run(
        QStringLiteral("SELECT %1, j.template_bytes FROM issue_jobs j WHERE j.id = ?").arg(IssueJobColumnsSql()),
        {id.value()}, doing);
    if (!read.ok())
        return read.failure();
    QSqlQuery row = std::move(read).value();
    if (!row.next())
        return connection.failure(doing, QStringLiteral("it is gone"));
    Result<IssueJob> job = IssueJobFromRow(row, 0, connection, doing);
    if (!job.ok())
        return job;
    IssueJob whole = std::move(job).value();
    whole.templateBytes = row.value(11).toByteArray();
    row.finish();
    return whole;
}

Result<QList<IssueJobStatus>> ReadIssueJobStatuses(StoreConnection &connection, const std::optional<QString> &name)
{
    const QString doing
        = name ? DoingOnJob(QStringLiteral("count the rows of"), *name) : QStringLiteral("cannot list the issue jobs");
    QVariantList values;
    QString where;
    if (name) {
        const Result<qint64> id = IssueJobId(connection, *name, doing);
        if (!id.ok())
            return id.failure();
        values << id.value();
        where = QStringLiteral(" WHERE j.id = ?");
    }
    QList<IssueJobStatus> statuses;
    QHash<qint64, qsizetype> byId;
    const Check jobs = ReadEveryRow(
        connection,
        QStringLiteral("SELECT %1 FROM issue_jobs j%2 ORDER BY j.created_at, j.id").arg(IssueJobColumnsSql(), where),
        values, doing, [&](const QSqlQuery &row) -> Check {
            Result<IssueJob> job = IssueJobFromRow(row, 0, connection, doing);
            if (!job.ok())
                return job.failure();
            byId.insert(job.value().id, statuses.size());
            statuses.append(IssueJobStatus{std::move(job).value(), {}});
            return {};
        });
    if (!jobs.ok())
        return jobs.failure();
    const Check counted
        = ReadEveryRow(connection,
                       QStringLiteral("SELECT r.job_id, r.state, CASE WHEN v.uid IS NULL THEN 0 ELSE 1 END, count(*) "
                                      "FROM issue_rows r JOIN issue_jobs j ON j.id = r.job_id "
                                      "LEFT JOIN card_revocations v ON v.uid = r.uid%1 GROUP BY r.job_id, r.state, 3")
                           .arg(where),
                       values, doing, [&](const QSqlQuery &row) -> Check {
                           const auto at = byId.constFind(row.value(0).toLongLong());
                           const std::optional<RowState> state = RowStateNamed(row.value(1).toString());
                           if (at == byId.cend() || !state)
                               return {};
                           RowCounts &counts = statuses[*at].counts;
                           const int count = row.value(3).toInt();
                           const bool revoked = row.value(2).toInt() != 0;
                           switch (*state) {
                           case RowState::Queued:
                               counts.queued += count;
                               break;
                           case RowState::Issuing:
                               counts.issuing += count;
                               break;
                           case RowState::Issued:
                               (revoked ? counts.revoked : counts.issued) += count;
                               break;
                           case RowState::Failed:
                               counts.failed += count;
                               break;
                           }
                           return {};
                       });
    if (!counted.ok())
        return counted.failure();
    return statuses;
}

Result<IssueManifest> ReadIssueManifest(StoreConnection &connection, const QString &name)
{
    const Result<QList<IssueJobStatus>> status = ReadIssueJobStatuses(connection, name);
    if (!status.ok())
        return status.failure();
    if (status.value().isEmpty())
        return connection.failure(DoingOnJob(QStringLiteral("read"), name), QStringLiteral("it is gone"));
    IssueManifest manifest{status.value().first().job, {}};
    const QString doing = DoingOnJob(QStringLiteral("read the rows of"), name);
    const Check read
        = ReadEveryRow(connection,
                       QStringLiteral("SELECT %1, CASE WHEN v.uid IS NULL THEN 0 ELSE 1 END, p.uid FROM issue_rows r "
                                      "LEFT JOIN card_revocations v ON v.uid = r.uid "
                                      "LEFT JOIN issue_rows p ON p.job_id = r.job_id AND p.number = r.reissues "
                                      "WHERE r.job_id = ? ORDER BY r.number")
                           .arg(IssueRowColumnsSql()),
                       {manifest.job.id}, doing, [&](const QSqlQuery &row) -> Check {
                           Result<IssueRow> issued = IssueRowFromRow(row, 0, connection, doing);
                           if (!issued.ok())
                               return issued.failure();
                           manifest.rows.append(ManifestRow{std::move(issued).value(), row.value(9).toInt() != 0,
                                                            row.value(10).toString()});
                           return {};
                       });
    if (!read.ok())
        return read.failure();
    return manifest;
}

} // namespace kavrel::records
