#include "selftest/JsonLinesReport.h"

#include "Version.h"

#include <QFile>
#include <QJsonDocument>

#include <cmath>

using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;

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
            {QStringLiteral("tool"), ToolText()}};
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

bool endsWithNewline(QFile &file)
{
    return file.size() == 0 || (file.seek(file.size() - 1) && file.read(1) == "\n");
}

} // namespace

QString ToolText()
{
    return QStringLiteral("kavrel-m1-cli %1").arg(QLatin1String(KavrelVersion));
}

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

Check AppendJsonLinesReport(const QString &path, const UnitResult &unit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return Failure{FailureKind::File,
                       QStringLiteral("%1: cannot open the report to add to it: %2").arg(path, file.errorString())};
    // A last line cut short (an editor, a full disk) keeps its own line.
    QByteArray lines = endsWithNewline(file) ? QByteArray() : QByteArray("\n");
    for (const QJsonObject &line : UnitRecords(unit))
        lines += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    // The unit's lines in one write to the end of the file, so that another
    // station adding to the same report does not land between them.
    if (file.write(lines) != lines.size() || !file.flush())
        return Failure{FailureKind::File,
                       QStringLiteral("%1: cannot add to the report: %2").arg(path, file.errorString())};
    return {};
}

} // namespace kavrel::selftest
