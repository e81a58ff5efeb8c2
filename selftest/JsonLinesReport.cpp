#include "selftest/JsonLinesReport.h"

#include "files/AppendedContents.h"
#include "files/AppendingFile.h"
#include "files/FileLock.h"

#include <QJsonDocument>

#include <cmath>

using kavrel::files::AppendedContents;
using kavrel::files::AppendingFile;
using kavrel::files::FileLock;
using kavrel::files::JsonLinesHead;
using kavrel::files::NotARecordOf;
using kavrel::files::ReadAppendedContents;
using kavrel::result::Check;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::selftest {

namespace {

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonValue timeOrNull(const QDateTime &time)
{
    return time.isValid() ? QJsonValue(time.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

// Whole milliseconds are what the steps measure.
double roundedSeconds(double seconds)
{
    return std::round(seconds * 1000) / 1000;
}

QJsonObject record(const UnitResult &unit, const QString &step, Verdict verdict, int sequence)
{
    const UnitInfo &info = unit.info();
    return {{QStringLiteral("unit"), textOrNull(info.unit)},
            {QStringLiteral("step"), step},
            {QStringLiteral("verdict"), VerdictText(verdict)},
            {QStringLiteral("station"), textOrNull(info.station)},
            {QStringLiteral("operator"), textOrNull(info.operatorName)},
            {QStringLiteral("referenceUid"), info.referenceUid ? QJsonValue(*info.referenceUid) : QJsonValue()},
            {QStringLiteral("sequence"), sequence},
            {QStringLiteral("schemaVersion"), ReportSchemaVersion},
            {QStringLiteral("tool"), info.tool}};
}

QJsonObject unitRecord(const UnitResult &unit, int sequence)
{
    QJsonObject line = record(unit, QStringLiteral("unit"), unit.passed() ? Verdict::Pass : Verdict::Fail, sequence);
    const auto failed = unit.failedStep();
    line.insert(
        QStringLiteral("measured"),
        QJsonObject{{QStringLiteral("stepsRun"), unit.stepsRun()},
                    {QStringLiteral("stepsPassed"), unit.stepsRun() - (failed ? 1 : 0)},
                    {QStringLiteral("failedStep"), failed ? QJsonValue(StepNameText(failed->step)) : QJsonValue()}});
    line.insert(QStringLiteral("limit"), QJsonObject{{QStringLiteral("stepsToPass"), int(unit.steps().size())}});
    line.insert(QStringLiteral("startedAt"), timeOrNull(unit.startedAt()));
    line.insert(QStringLiteral("seconds"), roundedSeconds(unit.seconds()));
    return line;
}

// The programs that test units and add them to a report.
const QStringList ReportTools{QStringLiteral("kavrel-m1-cli"), QStringLiteral("kavrel-m1-station")};

} // namespace

QList<QJsonObject> UnitRecords(const UnitResult &unit)
{
    QList<QJsonObject> records;
    for (const StepResult &step : unit.steps()) {
        QJsonObject line = record(unit, StepNameText(step.step), step.verdict, int(records.size()) + 1);
        line.insert(QStringLiteral("measured"), step.verdict == Verdict::NotRun ? QJsonValue() : step.measured.json);
        line.insert(QStringLiteral("limit"), step.limit.json);
        line.insert(QStringLiteral("startedAt"), timeOrNull(step.startedAt));
        line.insert(QStringLiteral("seconds"), roundedSeconds(step.seconds));
        records.append(line);
    }
    records.append(unitRecord(unit, int(records.size()) + 1));
    return records;
}

Check CheckJsonLinesReport(const QString &path)
{
    if (!path.endsWith(QLatin1String(".jsonl"), Qt::CaseInsensitive))
        return Refused(QStringLiteral("%1: a report is a JSON lines file; name one that ends in .jsonl").arg(path));
    const Result<AppendedContents> contents = ReadAppendedContents(path);
    if (!contents.ok())
        return contents.failure();
    const QString whose = QStringLiteral("this tool's selftest report");
    const Result<QJsonObject> head = JsonLinesHead(
        path, contents.value(),
        {QStringLiteral("step"), QStringLiteral("verdict"), QStringLiteral("schemaVersion"), QStringLiteral("tool")},
        whose);
    if (!head.ok())
        return head.failure();
    const QString tool = head.value().value(QStringLiteral("tool")).toString();
    if (!contents.value().blank() && !ReportTools.contains(tool.section(QLatin1Char(' '), 0, 0)))
        return NotARecordOf(
            path, contents.value(), whose,
            QStringLiteral("its tool is \"%1\", not %2").arg(tool, ReportTools.join(QStringLiteral(" or "))));
    return {};
}

Check AppendJsonLinesReport(const QString &path, const UnitResult &unit, const std::atomic<bool> *stop)
{
    const Result<FileLock> held = FileLock::Take(path, QStringLiteral("the report"), FileLock::Among::Threads, stop);
    if (!held.ok())
        return held.failure();
    const Result<AppendedContents> contents = ReadAppendedContents(path);
    if (!contents.ok())
        return contents.failure();
    Result<std::unique_ptr<AppendingFile>> opened = AppendingFile::Open(path, QStringLiteral("the report"));
    if (!opened.ok())
        return opened.failure();
    // A last line cut short (an editor) keeps its own line.
    QByteArray lines = contents.value().endsWithNewline ? QByteArray() : QByteArray("\n");
    for (const QJsonObject &line : UnitRecords(unit))
        lines += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    // The unit's lines in one write to the end of the file, so that another
    // station adding to the same report does not land between them.
    return opened.value()->append(lines);
}

} // namespace kavrel::selftest
