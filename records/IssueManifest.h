#pragma once

#include "records/ExportFile.h"
#include "records/IssueJob.h"
#include "result/Result.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace kavrel::records {

// A job's manifest, one line a row: row (its number), the job's columns,
// sequence (first + the number it counts from), uid, station, operator, time
// (ISO 8601, UTC), outcome, keyId (the master key's id), and for a re-issue
// reissues (the row it re-issues) and revokedUid (that row's card). In CSV
// the job's columns follow row under their own names; in JSON Lines they are
// the object "columns".

// The manifest's own fields, which no column of a job's cards' table may be
// named, so that a CSV manifest names each of its columns once.
QStringList ManifestOwnFields();

// "queued", "issuing", "issued", "failed", or "revoked" for a row issued to
// a card revoked since.
QString ManifestOutcome(const ManifestRow &row);

// Writes the manifest to path ("-" for standard output), a file replaced
// whole once every row is written. sequenceFirst: the number the job's
// sequence starts from. The number of rows written.
result::Result<qint64> WriteManifest(const IssueManifest &manifest, qint64 sequenceFirst, const QString &path,
                                     ExportFormat format);

} // namespace kavrel::records
