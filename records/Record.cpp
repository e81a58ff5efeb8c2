#include "records/Record.h"

#include <QCryptographicHash>
#include <QJsonValue>

#include <array>
#include <utility>

namespace kavrel::records {

namespace {

constexpr std::array<std::pair<RecordJob, const char *>, 4> JobNames{{
    {RecordJob::Restore, "restore"},
    {RecordJob::Dump, "dump"},
    {RecordJob::Selftest, "selftest"},
    {RecordJob::Issue, "issue"},
}};

constexpr std::array<std::pair<RecordOutcome, const char *>, 4> OutcomeNames{{
    {RecordOutcome::Success, "success"},
    {RecordOutcome::Failed, "failed"},
    {RecordOutcome::Incomplete, "incomplete"},
    {RecordOutcome::Skipped, "skipped"},
}};

template<typename Value, std::size_t Size>
QString nameOf(const std::array<std::pair<Value, const char *>, Size> &names, Value value)
{
    for (const auto &[each, name] : names)
        if (each == value)
            return QString::fromLatin1(name);
    return {};
}

template<typename Value, std::size_t Size>
std::optional<Value> valueNamed(const std::array<std::pair<Value, const char *>, Size> &names, const QString &name)
{
    for (const auto &[each, eachName] : names)
        if (name == QLatin1String(eachName))
            return each;
    return std::nullopt;
}

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonValue countOrNull(const std::optional<BlockCounts> &counts, int BlockCounts::*count)
{
    return counts ? QJsonValue((*counts).*count) : QJsonValue();
}

QString countOrEmpty(const std::optional<BlockCounts> &counts, int BlockCounts::*count)
{
    return counts ? QString::number((*counts).*count) : QString();
}

} // namespace

QString JobName(RecordJob job)
{
    return nameOf(JobNames, job);
}

std::optional<RecordJob> JobNamed(const QString &name)
{
    return valueNamed(JobNames, name);
}

QString OutcomeName(RecordOutcome outcome)
{
    return nameOf(OutcomeNames, outcome);
}

std::optional<RecordOutcome> OutcomeNamed(const QString &name)
{
    return valueNamed(OutcomeNames, name);
}

double Record::seconds() const
{
    if (!startedAt.isValid() || !endedAt.isValid())
        return 0;
    return double(startedAt.msecsTo(endedAt)) / 1000.0;
}

QString TemplateSha256(const QByteArray &templateBytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(templateBytes, QCryptographicHash::Sha256).toHex());
}

QString IssueText(const Record &issue)
{
    return QStringLiteral("card %1 was issued at %2 on %3 UTC")
        .arg(issue.uid, issue.station, issue.startedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

QString TimeText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime TimeFromText(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs).toUTC();
}

QJsonObject RecordJson(const Record &record)
{
    return QJsonObject{
        {"id", record.id},
        {"uid", record.uid},
        {"job", JobName(record.job)},
        {"template", textOrNull(record.templateName)},
        {"templateSha256", textOrNull(record.templateSha256)},
        {"station", record.station},
        {"operator", record.operatorName},
        {"readerSerial", textOrNull(record.readerSerial)},
        {"readerVersion", textOrNull(record.readerVersion)},
        {"startedAt", TimeText(record.startedAt)},
        {"endedAt", TimeText(record.endedAt)},
        {"seconds", record.seconds()},
        {"outcome", OutcomeName(record.outcome)},
        {"written", countOrNull(record.counts, &BlockCounts::written)},
        {"mayBeWritten", countOrNull(record.counts, &BlockCounts::mayBeWritten)},
        {"failed", countOrNull(record.counts, &BlockCounts::failed)},
        {"skipped", countOrNull(record.counts, &BlockCounts::skipped)},
        {"notTried", countOrNull(record.counts, &BlockCounts::notTried)},
        {"exchanges", record.exchanges},
        {"dumpFile", textOrNull(record.dumpFile)},
        {"toolVersion", textOrNull(record.toolVersion)},
        {"refersTo", record.refersTo ? QJsonValue(*record.refersTo) : QJsonValue()},
        {"reissue", record.reissue},
        {"replyBytes", record.replyBytes},
        {"reason", textOrNull(record.reason)},
        {"failedStep", textOrNull(record.failedStep)},
        {"issueJob", textOrNull(record.issueJob)},
        {"issueRow", record.issueRow ? QJsonValue(*record.issueRow) : QJsonValue()},
        {"masterKeyId", textOrNull(record.masterKeyId)},
    };
}

QStringList RecordCsvHeader()
{
    return {"id",        "uid",          "job",           "template",  "templateSha256", "station",
            "operator",  "readerSerial", "readerVersion", "startedAt", "endedAt",        "seconds",
            "outcome",   "written",      "mayBeWritten",  "failed",    "skipped",        "notTried",
            "exchanges", "dumpFile",     "toolVersion",   "refersTo",  "reissue",        "replyBytes",
            "reason",    "failedStep",   "issueJob",      "issueRow",  "masterKeyId"};
}

QStringList RecordCsvRow(const Record &record)
{
    return {QString::number(record.id),
            record.uid,
            JobName(record.job),
            record.templateName,
            record.templateSha256,
            record.station,
            record.operatorName,
            record.readerSerial,
            record.readerVersion,
            TimeText(record.startedAt),
            TimeText(record.endedAt),
            QString::number(record.seconds(), 'f', 3),
            OutcomeName(record.outcome),
            countOrEmpty(record.counts, &BlockCounts::written),
            countOrEmpty(record.counts, &BlockCounts::mayBeWritten),
            countOrEmpty(record.counts, &BlockCounts::failed),
            countOrEmpty(record.counts, &BlockCounts::skipped),
            countOrEmpty(record.counts, &BlockCounts::notTried),
            QString::number(record.exchanges),
            record.dumpFile,
            record.toolVersion,
            record.refersTo ? QString::number(*record.refersTo) : QString(),
            record.reissue ? QStringLiteral("true") : QStringLiteral("false"),
            QString::number(record.replyBytes),
            record.reason,
            record.failedStep,
            record.issueJob,
            record.issueRow ? QString::number(*record.issueRow) : QString(),
            record.masterKeyId};
}

} // namespace kavrel::records
