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

std::unique_ptr<BatchLog> BatchLog::Open(const QString &path, QString *error)
{
    const QString lower = path.toLower();
    std::optional<Format> format;
    if (lower.endsWith(QStringLiteral(".csv")))
        format = Format::Csv;
    else if (lower.endsWith(QStringLiteral(".jsonl")))
        format = Format::JsonLines;
    if (!format) {
        *error = QStringLiteral("%1: a log is .csv or .jsonl; name the file with one of these extensions").arg(path);
        return nullptr;
    }
    if (const Check regular = CheckRegularFile(path, FileUse::Replace); !regular.ok()) {
        *error = regular.message();
        return nullptr;
    }
    std::unique_ptr<BatchLog> log(new BatchLog(path, *format));
    if (!log->file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        *error = QStringLiteral("%1: cannot open the log to add to it: %2").arg(path, log->file_.errorString());
        return nullptr;
    }
    if (*format == Format::Csv && log->file_.size() == 0 && !log->write(csvLine(CardRecord::csvHeader()), error))
        return nullptr;
    return log;
}

bool BatchLog::append(const CardRecord &record, QString *error)
{
    const QByteArray bytes = format_ == Format::Csv
        ? csvLine(record.csvRow())
        : QJsonDocument(record.json()).toJson(QJsonDocument::Compact) + '\n';
    return write(bytes, error);
}

bool BatchLog::write(const QByteArray &bytes, QString *error)
{
    if (file_.write(bytes) == bytes.size() && file_.flush())
        return true;
    *error = QStringLiteral("%1: cannot add to the log: %2").arg(path_, file_.errorString());
    return false;
}

} // namespace kavrel::cli
