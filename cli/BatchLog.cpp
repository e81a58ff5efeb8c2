#include "cli/BatchLog.h"

#include "card/RegularFile.h"
#include "cli/Namespace.h"

#include <QJsonDocument>

namespace kavrel::cli {

namespace {

QByteArray csvLine(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields)
        quoted.append(CsvField(field));
    return quoted.join(QLatin1Char(',')).toUtf8() + '\n';
}

} // namespace

QString CsvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString inner = text;
    return QLatin1Char('"') + inner.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

Result<std::unique_ptr<BatchLog>> BatchLog::Open(const QString &path)
{
    const QString lower = path.toLower();
    std::optional<Format> format;
    if (lower.endsWith(QStringLiteral(".csv")))
        format = Format::Csv;
    else if (lower.endsWith(QStringLiteral(".jsonl")))
        format = Format::JsonLines;
    if (!format)
        return Refused(QStringLiteral("%1: a log is .csv or .jsonl; name the file with one of these extensions").arg(path));
    if (const Check regular = CheckRegularFile(path, FileUse::Replace); !regular.ok())
        return regular.failure();
    std::unique_ptr<BatchLog> log(new BatchLog(path, *format));
    if (!log->file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return Failure{FailureKind::File,
                       QStringLiteral("%1: cannot open the log to add to it: %2").arg(path, log->file_.errorString())};
    if (*format == Format::Csv && log->file_.size() == 0) {
        if (const Check header = log->write(csvLine(CardRecord::csvHeader())); !header.ok())
            return header.failure();
    }
    return log;
}

Check BatchLog::append(const CardRecord &record)
{
    const QByteArray bytes = format_ == Format::Csv
        ? csvLine(record.csvRow())
        : QJsonDocument(record.json()).toJson(QJsonDocument::Compact) + '\n';
    return write(bytes);
}

Check BatchLog::write(const QByteArray &bytes)
{
    if (file_.write(bytes) == bytes.size() && file_.flush())
        return {};
    return Failure{FailureKind::File, QStringLiteral("%1: cannot add to the log: %2").arg(path_, file_.errorString())};
}

} // namespace kavrel::cli
