#include "records/RecordExport.h"

#include "files/FileReplacement.h"
#include "records/Csv.h"
#include "records/Record.h"
#include "records/RecordStore.h"

#include <QFile>
#include <QJsonDocument>

#include <cstdio>
#include <functional>
#include <utility>

using kavrel::files::FileReplacement;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace kavrel::records {

namespace {

// Writes every record through put: the count, or the store's failure, or
// put's first.
Result<qint64> writeRecords(RecordStore &store, const RecordFilter &filter, ExportFormat format,
                            const std::function<Check(const QByteArray &)> &put)
{
    Check written = format == ExportFormat::Csv ? put(CsvLine(RecordCsvHeader())) : Check();
    qint64 count = 0;
    const Check read = store.forEach(filter, [&](const Record &record) {
        if (!written.ok())
            return;
        written = put(format == ExportFormat::Csv
                          ? CsvLine(RecordCsvRow(record))
                          : QJsonDocument(RecordJson(record)).toJson(QJsonDocument::Compact) + '\n');
        ++count;
    });
    if (!read.ok())
        return read.failure();
    if (!written.ok())
        return written.failure();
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
        const auto failed = [&out] {
            return Failure{FailureKind::File,
                           QStringLiteral("standard output: cannot write the records: %1").arg(out.errorString())};
        };
        if (!out.open(stdout, QIODevice::WriteOnly))
            return failed();
        const Result<qint64> exported = writeRecords(store, filter, format, [&](const QByteArray &line) -> Check {
            if (out.write(line) != line.size())
                return failed();
            return {};
        });
        if (exported.ok() && !out.flush())
            return failed();
        return exported;
    }
    Result<std::unique_ptr<FileReplacement>> begun = FileReplacement::Begin(path);
    if (!begun.ok())
        return begun.failure();
    const std::unique_ptr<FileReplacement> out = std::move(begun).value();
    const Result<qint64> exported
        = writeRecords(store, filter, format, [&out](const QByteArray &line) { return out->write(line); });
    if (!exported.ok())
        return exported;
    if (const Check committed = out->commit(); !committed.ok())
        return committed.failure();
    return exported;
}

} // namespace kavrel::records
