#pragma once

#include "records/IssueJob.h"
#include "result/Result.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace kavrel::records {

class StoreConnection;

// Card issuing jobs in the store: made whole with their rows, read back,
// counted, and listed for the manifest. See RecordStore.

// The job and its rows, queued, in one transaction: all of it or nothing. A
// name taken is refused (FailureKind::Input), saying who made that job when.
result::Result<qint64> CreateIssueJob(StoreConnection &connection, const IssueJob &job,
                                      const QList<QHash<QString, QString>> &rows);

// The job with its template's bytes.
result::Result<IssueJob> ReadIssueJob(StoreConnection &connection, const QString &name);

// Every job (name given: that one), the earliest made first, with its rows'
// counts.
result::Result<QList<IssueJobStatus>> ReadIssueJobStatuses(StoreConnection &connection,
                                                           const std::optional<QString> &name);

// The job and its rows in order of their numbers.
result::Result<IssueManifest> ReadIssueManifest(StoreConnection &connection, const QString &name);

} // namespace kavrel::records
