#include "station/BatchLog.h"

#include "files/AppendedContents.h"
#include "files/FileLock.h"
#include "files/FileReplacement.h"
#include "records/Csv.h"
#include "result/PrintableText.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <optional>

using kavrel::files::AppendedContents;
using kavrel::files::AppendingFile;
using kavrel::files::FileLock;
using kavrel::files::JsonLinesHead;
using kavrel::files::ReadAppendedContents;
using kavrel::files::ReplaceFile;
using kavrel::records::BlockCounts;
using kavrel::records::CsvLine;
using kavrel::records::JobName;
using kavrel::records::Record;
using kavrel::records::RecordOutcome;
using kavrel::records::TimeText;
using kavrel::result::Check;
using kavrel::result::PrintableText;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::station {

namespace {

QJsonValue countOrNull(const std::optional<BlockCounts> &counts, int BlockCounts::*count)
{
    return counts ? QJsonValue((*counts).*count) : QJsonValue();
}

QString countOrEmpty(const std::optional<BlockCounts> &counts, int BlockCounts::*count)
{
    return counts ? QString::number((*counts).*count) : QString();
}

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

} // namespace

QString BatchLogOutcome(RecordOutcome outcome)
{
    switch (outcome) {
    case RecordOutcome::Success:
        return QStringLiteral("done");
    case RecordOutcome::Skipped:
        return QStringLiteral("skipped");
    case RecordOutcome::Failed:
    case RecordOutcome::Incomplete:
        break;
    }
    return QStringLiteral("failed");
}

QStringList BatchLogHeader()
{
    return {"time",         "uid",    "job",      "template", "file",      "outcome",    "written",
            "mayBeWritten", "failed", "notTried", "seconds",  "exchanges", "replyBytes", "reason"};
}

QStringList BatchLogRow(const Record &record)
{
    return {TimeText(record.endedAt),
            record.uid,
            JobName(record.job),
            record.templateName,
            record.dumpFile,
            BatchLogOutcome(record.outcome),
            countOrEmpty(record.counts, &BlockCounts::written),
            countOrEmpty(record.counts, &BlockCounts::mayBeWritten),
            countOrEmpty(record.counts, &BlockCounts::failed),
            countOrEmpty(record.counts, &BlockCounts::notTried),
            QString::number(record.seconds(), 'f', 3),
            QString::number(record.exchanges),
            QString::number(record.replyBytes),
            record.reason};
}

QJsonObject BatchLogEntry(const Record &record)
{
    return QJsonObject{
        {"time", TimeText(record.endedAt)},
        {"uid", record.uid},
        {"job", JobName(record.job)},
        {"template", textOrNull(record.templateName)},
        {"file", textOrNull(record.dumpFile)},
        {"outcome", BatchLogOutcome(record.outcome)},
        {"written", countOrNull(record.counts, &BlockCounts::written)},
        {"mayBeWritten", countOrNull(record.counts, &BlockCounts::mayBeWritten)},
        {"failed", countOrNull(record.counts, &BlockCounts::failed)},
        {"notTried", countOrNull(record.counts, &BlockCounts::notTried)},
        {"seconds", record.seconds()},
        {"exchanges", record.exchanges},
        {"replyBytes", record.replyBytes},
        {"reason", record.reason},
    };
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
    const Result<FileLock> held = FileLock::Take(path, QStringLiteral("the log"), FileLock::Among::Threads);
    if (!held.ok())
        return held.failure();
    const Result<AppendedContents> existing = ReadAppendedContents(path);
    if (!existing.ok())
        return existing.failure();
    const AppendedContents &contents = existing.value();
    QByteArray header = CsvLine(BatchLogHeader());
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
    // whole. A new or empty one is begun by adding to it, and is never
    // replaced: another batch of this process may have it open already, and
    // would add to a file that is gone.
    const QByteArray fresh = *format == Format::Csv ? header + '\n' : QByteArray();
    const bool empty = QFileInfo(path).size() == 0;
    if (contents.blank() && !empty)
        if (const Check begun = ReplaceFile(path, fresh); !begun.ok())
            return begun.failure();
    Result<std::unique_ptr<AppendingFile>> opened = AppendingFile::Open(path, QStringLiteral("the log"));
    if (!opened.ok())
        return opened.failure();
    std::unique_ptr<BatchLog> log(new BatchLog(path, std::move(opened).value(), *format));
    // A new log begins with its header (a .csv); a last line cut short (an
    // editor) keeps its own line, and the next record starts on a new one.
    QByteArray start;
    if (empty)
        start = fresh;
    else if (!contents.blank() && !contents.endsWithNewline)
        start = "\n";
    if (!start.isEmpty())
        if (const Check begun = log->file_->append(start); !begun.ok())
            return begun.failure();
    return log;
}

Check BatchLog::append(const Record &record)
{
    const Result<FileLock> held = FileLock::Take(path_, QStringLiteral("the log"), FileLock::Among::Threads);
    if (!held.ok())
        return held.failure();
    return file_->append(format_ == Format::Csv
                             ? CsvLine(BatchLogRow(record))
                             : QJsonDocument(BatchLogEntry(record)).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace kavrel::station
