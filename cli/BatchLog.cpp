#include "cli/BatchLog.h"

#include "files/AppendedContents.h"
#include "files/FileReplacement.h"
#include "result/PrintableText.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <optional>

using kavrel::files::AppendedContents;
using kavrel::files::AppendingFile;
using kavrel::files::JsonLinesHead;
using kavrel::files::ReadAppendedContents;
using kavrel::files::ReplaceFile;
using kavrel::result::Check;
using kavrel::result::PrintableText;
using kavrel::result::Refused;
using kavrel::result::Result;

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
        return Refused(
            QStringLiteral("%1: a log is .csv or .jsonl; name the file with one of these extensions").arg(path));
    const Result<AppendedContents> existing = ReadAppendedContents(path);
    if (!existing.ok())
        return existing.failure();
    const AppendedContents &contents = existing.value();
    QByteArray header = csvLine(CardRecord::csvHeader());
    header.chop(1);
    // Rows under another header, or under none, would put values in the
    // wrong columns.
    if (*format == Format::Csv && !contents.blank() && (contents.firstLineNumber != 1 || contents.firstLine != header))
        return Refused(QStringLiteral("%1: its header is %2, not this tool's \"%3\"; nothing was added. Name a "
                                      "new log, or one this tool began")
                           .arg(path,
                                contents.firstLineNumber != 1 ? QStringLiteral("an empty line")
                                                              : QLatin1Char('"')
                                        + PrintableText(QString::fromUtf8(contents.firstLine)) + QLatin1Char('"'),
                                QString::fromUtf8(header)));
    // The fields every version of the log has written.
    if (*format == Format::JsonLines)
        if (const Result<QJsonObject> head = JsonLinesHead(
                path, contents,
                {QStringLiteral("time"), QStringLiteral("uid"), QStringLiteral("job"), QStringLiteral("outcome")},
                QStringLiteral("this tool's batch log"));
            !head.ok())
            return head.failure();
    // Blank lines hold no record: such a log is begun afresh, replaced
    // whole; a new one is made by opening it, so that two batches that
    // begin it at once both add to the one file.
    const QByteArray fresh = *format == Format::Csv ? header + '\n' : QByteArray();
    const bool existed = QFileInfo::exists(path);
    if (contents.blank() && existed)
        if (const Check begun = ReplaceFile(path, fresh); !begun.ok())
            return begun.failure();
    Result<std::unique_ptr<AppendingFile>> opened = AppendingFile::Open(path, QStringLiteral("the log"));
    if (!opened.ok())
        return opened.failure();
    std::unique_ptr<BatchLog> log(new BatchLog(std::move(opened).value(), *format));
    // A new log begins with its header (a .csv); a last line cut short (an
    // editor) keeps its own line, and the next record starts on a new one.
    QByteArray start;
    if (!existed)
        start = fresh;
    else if (!contents.blank() && !contents.endsWithNewline)
        start = "\n";
    if (!start.isEmpty())
        if (const Check begun = log->file_->append(start); !begun.ok())
            return begun.failure();
    return log;
}

Check BatchLog::append(const CardRecord &record)
{
    return file_->append(format_ == Format::Csv ? csvLine(record.csvRow())
                                                : QJsonDocument(record.json()).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace kavrel::cli
