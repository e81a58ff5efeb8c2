#include "records/ExportFile.h"

#include "files/FileReplacement.h"
#include "records/Csv.h"

#include <QFile>
#include <QJsonDocument>

#include <cstdio>
#include <memory>

using kavrel::files::FileReplacement;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace kavrel::records {

std::optional<ExportFormat> ExportFormatOf(const QString &path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".csv")))
        return ExportFormat::Csv;
    if (lower.endsWith(QLatin1String(".jsonl")))
        return ExportFormat::JsonLines;
    return std::nullopt;
}

QByteArray ExportLine(ExportFormat format, const QStringList &csv, const QJsonObject &json)
{
    return format == ExportFormat::Csv ? CsvLine(csv) : QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n';
}

Result<qint64> WriteExport(const QString &path, const QString &what,
                           const std::function<Result<qint64>(const ExportSink &)> &produce)
{
    if (path == QLatin1String("-")) {
        QFile out;
        const auto failed = [&out, &what] {
            return Failure{FailureKind::File,
                           QStringLiteral("standard output: cannot write %1: %2").arg(what, out.errorString())};
        };
        if (!out.open(stdout, QIODevice::WriteOnly))
            return failed();
        const Result<qint64> written = produce([&](const QByteArray &line) -> Check {
            if (out.write(line) != line.size())
                return failed();
            return {};
        });
        if (written.ok() && !out.flush())
            return failed();
        return written;
    }
    Result<std::unique_ptr<FileReplacement>> begun = FileReplacement::Begin(path);
    if (!begun.ok())
        return begun.failure();
    const std::unique_ptr<FileReplacement> out = std::move(begun).value();
    const Result<qint64> written = produce([&out](const QByteArray &line) { return out->write(line); });
    if (!written.ok())
        return written;
    if (const Check committed = out->commit(); !committed.ok())
        return committed.failure();
    return written;
}

} // namespace kavrel::records
