#pragma once

#include "records/IssueJob.h"
#include "result/Result.h"

#include <QString>

namespace kavrel::records {

class StoreConnection;

// The rows of a job as cards take them, each change in one transaction that
// holds the job, so that across every station sharing the store a row goes to
// one card and a card gets one row of a job. See RecordStore.

// The card's row of the job if it has one (issued, or taken by a try that
// did not finish), else the next queued row, taken for the card by the
// station. A revoked card is refused its row (RowTaking::Status::Revoked).
result::Result<RowTaking> TakeIssueRow(StoreConnection &connection, const QString &job, const QString &uid,
                                       const QString &station, const QString &operatorName);

// The row the card took is issued to it, or failed on it (the card keeps it
// and takes it again when laid again). Refused when the row is no longer
// being issued to that card (released meanwhile).
result::Check FinishIssueRow(StoreConnection &connection, const QString &job, const IssueRow &row, bool issued);

// The card's row of the job, not issued, goes back to the queue for the next
// card; the row as it was.
result::Result<IssueRow> ReleaseIssueRow(StoreConnection &connection, const QString &job, const QString &uid);

// A row issued to a card revoked since is queued again, as a new row that
// re-issues it with its values and sequence: the new row.
result::Result<IssueRow> ReissueIssueRow(StoreConnection &connection, const QString &job, int number);

} // namespace kavrel::records
