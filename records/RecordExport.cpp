#include "records/RecordExport.h"

#include "records/Record.h"
#include "records/RecordStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>

using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace kavrel::records {

namespace {

QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString inner = text;
    return QLatin1Char('"') + inner.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QByteArray csvLine(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields)
        quoted.append(csvField(field));
    return quoted.join(QLatin1Char(',')).toUtf8() + '\n';
}

// Writes every record to the device: the count, or the store's failure, or a
// File failure with the device's error once a write failed.
Result<qint64> writeRecords(RecordStore &store, const RecordFilter &filter, ExportFormat format, QIODevice &out)
{
    bool written = format != ExportFormat::Csv || out.write(csvLine(RecordCsvHeader())) >= 0;
    qint64 count = 0;
    const Check read = store.forEach(filter, [&](const Record &record) {
        const QByteArray line = format == ExportFormat::Csv
            ? csvLine(RecordCsvRow(record))
            : QJsonDocument(RecordJson(record)).toJson(QJsonDocument::Compact) + '\n';
        written = written && out.write(line) == line.size();
        ++count;
    });
    if (!read.ok())
        return read.failure();
    if (!written)
        return Failure{FailureKind::File, out.errorString()};
    return count;
}

} // namespace

std::optional<ExportFormat> ExportFormatOf(const QString &path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".csv")))
        return ExportFormat::Csv;
    if (lower.endsWith(QLatin1String(".jsonl")))
        return ExportFormat::JsonLines;
    return std::nullopt;
}

Result<qint64> ExportRecords(RecordStore &store, const RecordFilter &filter, const QString &path, ExportFormat format)
{
    if (path == QLatin1String("-")) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly))
            return Failure{FailureKind::File, QStringLiteral("standard output: %1").arg(out.errorString())};
        Result<qint64> exported = writeRecords(store, filter, format, out);
        if (!exported.ok() && exported.kind() != FailureKind::File)
            return exported;
        if (exported.ok() && out.flush())
            return exported;
        return Failure{FailureKind::File,
                       QStringLiteral("standard output: cannot write the records: %1")
                           .arg(exported.ok() ? out.errorString() : exported.message())};
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return Failure{FailureKind::File,
                       QStringLiteral("%1: cannot write the records: %2").arg(path, out.errorString())};
    Result<qint64> exported = writeRecords(store, filter, format, out);
    if (!exported.ok()) {
        out.cancelWriting();
        if (exported.kind() == FailureKind::File)
            return Failure{FailureKind::File,
                           QStringLiteral("%1: cannot write the records: %2").arg(path, exported.message())};
        return exported;
    }
    if (!out.commit())
        return Failure{FailureKind::File,
                       QStringLiteral("%1: cannot write the records: %2").arg(path, out.errorString())};
    return exported;
}

} // namespace kavrel::records
