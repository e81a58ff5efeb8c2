#include "selftest/ReplyTiming.h"

#include "selftest/Limits.h"

#include <QJsonObject>

#include <algorithm>

namespace kavrel::selftest {

double Median(QList<int> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    if (values.size() % 2 == 1)
        return values[middle];
    return (double(values[middle - 1]) + values[middle]) / 2;
}

QList<CommandTiming> TimeCommands(const ReplyTimes &times, const QMap<QString, double> &limitMs)
{
    QList<CommandTiming> timings;
    for (const QString &command : TestCommands()) {
        const QList<int> replies = times.value(command);
        if (replies.isEmpty())
            continue;
        timings.append({command, int(replies.size()), Median(replies),
                        *std::max_element(replies.begin(), replies.end()), limitMs.value(command)});
    }
    return timings;
}

TimingJudgement JudgeTiming(const QList<CommandTiming> &timings, const QMap<QString, double> &limitMs)
{
    QJsonObject measuredJson;
    QStringList everyCommand;
    QStringList overLimit;
    QStringList overLimitCommands;
    for (const CommandTiming &timing : timings) {
        measuredJson.insert(timing.command,
                            QJsonObject{{QStringLiteral("replies"), timing.replies},
                                        {QStringLiteral("medianMs"), timing.medianMs},
                                        {QStringLiteral("worstMs"), timing.worstMs}});
        everyCommand.append(
            QStringLiteral("%1 %2/%3 ms").arg(timing.command, MsText(timing.medianMs)).arg(timing.worstMs));
        if (!timing.withinLimit()) {
            overLimit.append(QStringLiteral("%1 median %2 ms, worst %3 ms")
                                 .arg(timing.command, MsText(timing.medianMs))
                                 .arg(timing.worstMs));
            overLimitCommands.append(timing.command);
        }
    }
    const Figure allLimits = ReplyLimitFigure(limitMs, TestCommands());
    if (timings.isEmpty())
        return {false, {QStringLiteral("no reply was timed"), measuredJson}, allLimits};
    if (!overLimit.isEmpty())
        return {false,
                {overLimit.join(QStringLiteral("; ")), measuredJson},
                {ReplyLimitFigure(limitMs, overLimitCommands).text, allLimits.json}};
    return {true, {QStringLiteral("median/worst ") + everyCommand.join(QStringLiteral(", ")), measuredJson}, allLimits};
}

Figure ReplyLimitFigure(const QMap<QString, double> &limitMs, const QStringList &commands)
{
    QJsonObject json;
    QList<double> groupLimits;
    QList<QStringList> groups;
    for (const QString &command : commands) {
        const double ms = limitMs.value(command);
        json.insert(command, ms);
        const qsizetype group = groupLimits.indexOf(ms);
        if (group < 0) {
            groupLimits.append(ms);
            groups.append({command});
        } else {
            groups[group].append(command);
        }
    }
    QStringList text;
    for (qsizetype group = 0; group < groups.size(); ++group)
        text.append(
            QStringLiteral("%1 %2 ms").arg(groups[group].join(QStringLiteral(", ")), MsText(groupLimits[group])));
    return {text.join(QStringLiteral("; ")), json};
}

QString MsText(double ms)
{
    QString text = QString::number(ms, 'f', 1);
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    return text;
}

} // namespace kavrel::selftest
