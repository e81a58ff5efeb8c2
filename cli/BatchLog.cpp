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

namespace {

// What is already in a log: its first line and whether it ends a line.
struct LogContents {
    QByteArray firstLine;
    bool endsWithNewline = true;
};

Result<LogContents> existingContents(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return LogContents{};
    if (!file.open(QIODevice::ReadOnly))
        return Failure{FailureKind::File,
                       QStringLiteral("%1: cannot read the log to add to it: %2").arg(path, file.errorString())};
    LogContents contents;
    contents.firstLine = file.readLine(4096);
    while (contents.firstLine.endsWith('\n') || contents.firstLine.endsWith('\r'))
        contents.firstLine.chop(1);
    if (file.size() > 0 && file.seek(file.size() - 1))
        contents.endsWithNewline = file.read(1) == "\n";
    return contents;
}

} // namespace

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
    const Result<LogContents> existing = existingContents(path);
    if (!existing.ok())
        return existing.failure();
    QByteArray header = csvLine(CardRecord::csvHeader());
    header.chop(1);
    const QByteArray &firstLine = existing.value().firstLine;
    // Rows under another header would put values in the wrong columns.
    if (*format == Format::Csv && !firstLine.isEmpty() && firstLine != header)
        return Refused(QStringLiteral("%1: its header is \"%2\", not this tool's \"%3\"; nothing was added. Name a "
                                      "new log, or one this tool began")
                           .arg(path, QString::fromUtf8(firstLine), QString::fromUtf8(header)));
    std::unique_ptr<BatchLog> log(new BatchLog(path, *format));
    if (!log->file_.open(QIODevice::WriteOnly | QIODevice::Append))
        return Failure{FailureKind::File,
                       QStringLiteral("%1: cannot open the log to add to it: %2").arg(path, log->file_.errorString())};
    // A last line cut short (an editor, a full disk) keeps its own line; the
    // next record starts on a new one.
    if (!existing.value().endsWithNewline) {
        if (const Check newline = log->write("\n"); !newline.ok())
            return newline.failure();
    }
    if (*format == Format::Csv && log->file_.size() == 0) {
        if (const Check written = log->write(header + '\n'); !written.ok())
            return written.failure();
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
