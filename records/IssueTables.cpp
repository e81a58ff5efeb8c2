#include "records/IssueTables.h"

#include "records/Record.h"
#include "records/StoreConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

using kavrel::result::Check;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::records {

namespace {

std::optional<QHash<QString, QString>> valuesFromText(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    QHash<QString, QString> values;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        values.insert(it.key(), it.value().toString());
    }
    return values;
}

std::optional<QStringList> columnsFromText(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray())
        return std::nullopt;
    QStringList columns;
    for (const QJsonValue &column : document.array()) {
        if (!column.isString())
            return std::nullopt;
        columns.append(column.toString());
    }
    return columns;
}

Result<std::optional<IssueRow>> oneRow(StoreConnection &connection, const QString &where, const QVariantList &values,
                                       const QString &doing)
{
    auto read = connection.run(QStringLiteral("SELECT %1 FROM issue_rows r WHERE %2").arg(IssueRowColumnsSql(), where),
                               values, doing);
    if (!read.ok())
        return read.failure();
    QSqlQuery query = std::move(read).value();
    if (!query.next())
        return std::optional<IssueRow>();
    Result<IssueRow> row = IssueRowFromRow(query, 0, connection, doing);
    query.finish();
    if (!row.ok())
        return row.failure();
    return std::optional(std::move(row).value());
}

} // namespace

QString DoingOnJob(const QString &verb, const QString &job)
{
    return QStringLiteral("cannot %1 job %2").arg(verb, job);
}

Result<qint64> IssueJobId(StoreConnection &connection, const QString &job, const QString &doing)
{
    auto read = connection.run(QStringLiteral("SELECT id FROM issue_jobs WHERE name = ?"), {job}, doing);
    if (!read.ok())
        return read.failure();
    QSqlQuery row = std::move(read).value();
    if (!row.next())
        return Refused(QStringLiteral("records store %1: there is no issue job %2; issue list names the jobs")
                           .arg(connection.url().display(), job));
    const qint64 id = row.value(0).toLongLong();
    row.finish();
    return id;
}

QString IssueJobColumnsSql()
{
    return QStringLiteral("j.id, j.name, j.template_name, j.template_format, j.template_sha256, j.fields, "
                          "j.row_columns, j.master_key_id, j.created_at, j.station, j.operator");
}

Result<IssueJob> IssueJobFromRow(const QSqlQuery &row, int first, const StoreConnection &connection,
                                 const QString &doing)
{
    IssueJob job;
    job.id = row.value(first).toLongLong();
    job.name = row.value(first + 1).toString();
    job.templateName = row.value(first + 2).toString();
    job.templateFormat = row.value(first + 3).toString();
    job.templateSha256 = row.value(first + 4).toString();
    job.fieldsText = row.value(first + 5).toString();
    const std::optional<QStringList> columns = columnsFromText(row.value(first + 6).toString());
    if (!columns)
        return connection.failure(doing,
                                  QStringLiteral("job %1's columns are not a JSON list of names; the row was "
                                                 "written by another program")
                                      .arg(job.name));
    job.columns = *columns;
    job.masterKeyId = row.value(first + 7).toString();
    job.createdAt = TimeFromText(row.value(first + 8).toString());
    job.station = row.value(first + 9).toString();
    job.operatorName = row.value(first + 10).toString();
    return job;
}

QString IssueRowColumnsSql()
{
    return QStringLiteral(
        "r.number, r.row_values, r.sequence_number, r.state, r.uid, r.station, r.operator, r.changed_at, r.reissues");
}

Result<IssueRow> IssueRowFromRow(const QSqlQuery &row, int first, const StoreConnection &connection,
                                 const QString &doing)
{
    IssueRow issued;
    issued.number = row.value(first).toInt();
    const std::optional<QHash<QString, QString>> values = valuesFromText(row.value(first + 1).toString());
    const std::optional<RowState> state = RowStateNamed(row.value(first + 3).toString());
    if (!values || !state)
        return connection.failure(doing,
                                  QStringLiteral("row %1's %2 not as this program writes them; the row was "
                                                 "written by another program")
                                      .arg(issued.number)
                                      .arg(values ? QStringLiteral("state is") : QStringLiteral("values are")));
    issued.values = *values;
    issued.sequence = row.value(first + 2).toInt();
    issued.state = *state;
    issued.uid = row.value(first + 4).toString();
    issued.station = row.value(first + 5).toString();
    issued.operatorName = row.value(first + 6).toString();
    issued.at = TimeFromText(row.value(first + 7).toString());
    if (!row.isNull(first + 8))
        issued.reissues = row.value(first + 8).toInt();
    return issued;
}

Result<std::optional<IssueRow>> IssueRowNumbered(StoreConnection &connection, qint64 jobId, int number,
                                                 const QString &doing)
{
    return oneRow(connection, QStringLiteral("r.job_id = ? AND r.number = ?"), {jobId, number}, doing);
}

Result<std::optional<IssueRow>> IssueRowOfCard(StoreConnection &connection, qint64 jobId, const QString &uid,
                                               const QString &doing)
{
    return oneRow(connection, QStringLiteral("r.job_id = ? AND r.uid = ?"), {jobId, uid}, doing);
}

Check ReadEveryRow(StoreConnection &connection, const QString &sql, const QVariantList &values, const QString &doing,
                   const std::function<Check(const QSqlQuery &)> &visit)
{
    if (const Check started = connection.startReading(sql, values, doing); !started.ok())
        return started;
    Check visited;
    const Result<bool> read = connection.readRows(
        std::numeric_limits<int>::max(),
        [&](const QSqlQuery &row) {
            if (visited.ok())
                visited = visit(row);
        },
        doing);
    if (!read.ok())
        return read.failure();
    return visited;
}

QString RowValuesText(const QHash<QString, QString> &values)
{
    QJsonObject object;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        object.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace kavrel::records
