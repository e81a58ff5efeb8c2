#pragma once

#include "records/IssueJob.h"
#include "result/Result.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace kavrel::records {

class StoreConnection;

// How jobs and their rows lie in the tables issue_jobs and issue_rows, and
// what every call on them shares.

// What a failure on a job says was being done: "cannot read job NAME".
QString DoingOnJob(const QString &verb, const QString &job);

// The job's id; refused (FailureKind::Input) when the store holds no job of
// that name, saying how to find the names.
result::Result<qint64> IssueJobId(StoreConnection &connection, const QString &job, const QString &doing);

// SELECT of a job's columns, without its template's bytes, from the table
// named j, then read back from the query at first on.
QString IssueJobColumnsSql();
result::Result<IssueJob> IssueJobFromRow(const QSqlQuery &row, int first, const StoreConnection &connection,
                                         const QString &doing);

// SELECT of a row's columns from the table named r, then read back from the
// query at first on. A row whose values or state another program wrote
// otherwise is refused (FailureKind::Store), naming the row.
QString IssueRowColumnsSql();
result::Result<IssueRow> IssueRowFromRow(const QSqlQuery &row, int first, const StoreConnection &connection,
                                         const QString &doing);

// The row of the job by its number, or that the card holds; none without.
result::Result<std::optional<IssueRow>> IssueRowNumbered(StoreConnection &connection, qint64 jobId, int number,
                                                         const QString &doing);
result::Result<std::optional<IssueRow>> IssueRowOfCard(StoreConnection &connection, qint64 jobId, const QString &uid,
                                                       const QString &doing);

// Every row the statement gives, each to visit, whose first failure ends the
// reading; a connection lost part way fails it rather than cut it short.
result::Check ReadEveryRow(StoreConnection &connection, const QString &sql, const QVariantList &values,
                           const QString &doing, const std::function<result::Check(const QSqlQuery &)> &visit);

// A row's values as the store keeps them, a JSON object of texts.
QString RowValuesText(const QHash<QString, QString> &values);

} // namespace kavrel::records
