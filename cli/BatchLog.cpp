#include "cli/BatchLog.h"

#include "card/RegularFile.h"
#include "result/PrintableText.h"

#include <QJsonDocument>

using kavrel::card::FileUse;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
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

namespace {

// What is already in a log: its first line, whether it ends a line, and
// whether it holds nothing but blank lines (a new or empty file too): such a
// log is empty and is begun afresh.
struct LogContents {
    QByteArray firstLine;
    bool endsWithNewline = true;
    bool blank = true;
};

// Reads on until the first byte that is not white space.
bool onlyWhiteSpaceLeft(QFile &file)
{
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(4096);
        if (!chunk.trimmed().isEmpty())
            return false;
    }
    return true;
}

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
    contents.blank = contents.firstLine.trimmed().isEmpty() && onlyWhiteSpaceLeft(file);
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
        return Refused(
            QStringLiteral("%1: a log is .csv or .jsonl; name the file with one of these extensions").arg(path));
    if (const Check regular = CheckRegularFile(path, FileUse::Replace); !regular.ok())
        return regular.failure();
    const Result<LogContents> existing = existingContents(path);
    if (!existing.ok())
        return existing.failure();
    QByteArray header = csvLine(CardRecord::csvHeader());
    header.chop(1);
    const LogContents &contents = existing.value();
    // Rows under another header, or under none, would put values in the
    // wrong columns.
    if (*format == Format::Csv && !contents.blank && contents.firstLine != header)
        return Refused(QStringLiteral("%1: its header is %2, not this tool's \"%3\"; nothing was added. Name a "
                                      "new log, or one this tool began")
                           .arg(path,
                                contents.firstLine.isEmpty() ? QStringLiteral("an empty line")
                                                             : QLatin1Char('"')
                                        + PrintableText(QString::fromUtf8(contents.firstLine)) + QLatin1Char('"'),
                                QString::fromUtf8(header)));
    std::unique_ptr<BatchLog> log(new BatchLog(path, *format));
    // Blank lines hold no record: such a log is begun afresh.
    const QIODevice::OpenMode mode
        = contents.blank ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::WriteOnly | QIODevice::Append;
    if (!log->file_.open(mode))
        return Failure{FailureKind::File,
                       QStringLiteral("%1: cannot open the log to add to it: %2").arg(path, log->file_.errorString())};
    // A last line cut short (an editor, a full disk) keeps its own line; the
    // next record starts on a new one.
    if (!contents.blank && !contents.endsWithNewline) {
        if (const Check newline = log->write("\n"); !newline.ok())
            return newline.failure();
    }
    if (*format == Format::Csv && contents.blank) {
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
