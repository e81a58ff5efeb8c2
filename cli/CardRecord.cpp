#include "cli/CardRecord.h"

#include "cli/Output.h"

using kavrel::reader::RestoreTally;

namespace kavrel::cli {

namespace {

QJsonValue countOrNull(const std::optional<RestoreTally> &tally, int RestoreTally::*count)
{
    return tally ? QJsonValue((*tally).*count) : QJsonValue();
}

QString countOrEmpty(const std::optional<RestoreTally> &tally, int RestoreTally::*count)
{
    return tally ? QString::number((*tally).*count) : QString();
}

} // namespace

QString CardRecord::outcomeName() const
{
    switch (outcome) {
    case Outcome::Done:
        return QStringLiteral("done");
    case Outcome::Skipped:
        return QStringLiteral("skipped");
    case Outcome::Failed:
        break;
    }
    return QStringLiteral("failed");
}

QString CardRecord::line() const
{
    QString text = uid.text() + ' ' + outcomeName();
    if (outcome != Outcome::Skipped)
        text += QStringLiteral(" in %1 s").arg(seconds, 0, 'f', 2);
    QStringList parts;
    if (tally)
        parts << QStringLiteral("%1, %2 may have been written, %3 failed, %4 not tried")
                     .arg(Counted(tally->written, QStringLiteral("block written"), QStringLiteral("blocks written")))
                     .arg(tally->mayBeWritten)
                     .arg(tally->failed)
                     .arg(tally->notTried);
    if (!file.isEmpty())
        parts << file;
    if (!reason.isEmpty())
        parts << reason;
    return parts.isEmpty() ? text : text + QStringLiteral(": ") + parts.join(QStringLiteral("; "));
}

QJsonObject CardRecord::json() const
{
    return QJsonObject{
        {"time", time.toString(Qt::ISODateWithMs)},
        {"uid", uid.text()},
        {"job", job},
        {"template", templateFile.isEmpty() ? QJsonValue() : QJsonValue(templateFile)},
        {"file", file.isEmpty() ? QJsonValue() : QJsonValue(file)},
        {"outcome", outcomeName()},
        {"written", countOrNull(tally, &RestoreTally::written)},
        {"mayBeWritten", countOrNull(tally, &RestoreTally::mayBeWritten)},
        {"failed", countOrNull(tally, &RestoreTally::failed)},
        {"notTried", countOrNull(tally, &RestoreTally::notTried)},
        {"seconds", seconds},
        {"exchanges", exchanges},
        {"replyBytes", replyBytes},
        {"reason", reason},
    };
}

QStringList CardRecord::csvHeader()
{
    return {"time",         "uid",    "job",      "template", "file",      "outcome",    "written",
            "mayBeWritten", "failed", "notTried", "seconds",  "exchanges", "replyBytes", "reason"};
}

QStringList CardRecord::csvRow() const
{
    return {time.toString(Qt::ISODateWithMs),
            uid.text(),
            job,
            templateFile,
            file,
            outcomeName(),
            countOrEmpty(tally, &RestoreTally::written),
            countOrEmpty(tally, &RestoreTally::mayBeWritten),
            countOrEmpty(tally, &RestoreTally::failed),
            countOrEmpty(tally, &RestoreTally::notTried),
            QString::number(seconds, 'f', 3),
            QString::number(exchanges),
            QString::number(replyBytes),
            reason};
}

} // namespace kavrel::cli
