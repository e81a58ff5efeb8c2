#include "records/IssueManifest.h"

#include "records/Csv.h"
#include "records/Record.h"

using kavrel::result::Check;
using kavrel::result::Result;

namespace kavrel::records {

namespace {

const QStringList Leading{"row"};
const QStringList Trailing{"sequence", "uid",   "station",  "operator",  "time",
                           "outcome",  "keyId", "reissues", "revokedUid"};

// The manifest's own fields after the columns, as texts.
QStringList trailingValues(const IssueJob &job, const ManifestRow &row, qint64 sequenceFirst)
{
    const IssueRow &issued = row.row;
    return {QString::number(sequenceFirst + issued.sequence),
            issued.uid,
            issued.station,
            issued.operatorName,
            TimeText(issued.at),
            ManifestOutcome(row),
            job.masterKeyId,
            issued.reissues ? QString::number(*issued.reissues) : QString(),
            row.reissuedUid};
}

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonObject json(const IssueJob &job, const ManifestRow &row, qint64 sequenceFirst)
{
    const IssueRow &issued = row.row;
    QJsonObject columns;
    for (const QString &column : job.columns)
        columns.insert(column, issued.values.value(column));
    return QJsonObject{{"row", issued.number},
                       {"columns", columns},
                       {"sequence", sequenceFirst + issued.sequence},
                       {"uid", textOrNull(issued.uid)},
                       {"station", textOrNull(issued.station)},
                       {"operator", textOrNull(issued.operatorName)},
                       {"time", textOrNull(TimeText(issued.at))},
                       {"outcome", ManifestOutcome(row)},
                       {"keyId", textOrNull(job.masterKeyId)},
                       {"reissues", issued.reissues ? QJsonValue(*issued.reissues) : QJsonValue()},
                       {"revokedUid", textOrNull(row.reissuedUid)}};
}

QStringList csv(const IssueJob &job, const ManifestRow &row, qint64 sequenceFirst)
{
    QStringList fields{QString::number(row.row.number)};
    for (const QString &column : job.columns)
        fields.append(row.row.values.value(column));
    return fields + trailingValues(job, row, sequenceFirst);
}

} // namespace

QStringList ManifestOwnFields()
{
    return Leading + Trailing;
}

QString ManifestOutcome(const ManifestRow &row)
{
    return row.revoked && row.row.state == RowState::Issued ? QStringLiteral("revoked") : RowStateName(row.row.state);
}

Result<qint64> WriteManifest(const IssueManifest &manifest, qint64 sequenceFirst, const QString &path,
                             ExportFormat format)
{
    return WriteExport(path, QStringLiteral("the manifest"), [&](const ExportSink &put) -> Result<qint64> {
        if (format == ExportFormat::Csv)
            if (const Check header = put(CsvLine(Leading + manifest.job.columns + Trailing)); !header.ok())
                return header.failure();
        for (const ManifestRow &row : manifest.rows)
            if (const Check written = put(
                    ExportLine(format, csv(manifest.job, row, sequenceFirst), json(manifest.job, row, sequenceFirst)));
                !written.ok())
                return written.failure();
        return qint64(manifest.rows.size());
    });
}

} // namespace kavrel::records
