#pragma once

#include "selftest/Step.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace kavrel::selftest {

// Every reply time of the test, in ms from the end of the request to the end
// of the reply, by command ("H60").
using ReplyTimes = QMap<QString, QList<int>>;

// One command's reply times against its limit: the worst must not exceed it.
struct CommandTiming {
    QString command;
    int replies = 0;
    double medianMs = 0;
    int worstMs = 0;
    double limitMs = 0;

    bool withinLimit() const { return worstMs <= limitMs; }
};

// The middle value of a list that is not empty; the mean of the two middle
// ones when the count is even.
double Median(QList<int> values);

// The commands of TestCommands() that have reply times, in that order;
// limitMs holds each one's limit (Limits::replyMs).
QList<CommandTiming> TimeCommands(const ReplyTimes &times, const QMap<QString, double> &limitMs);

// The timing step's outcome: passed when every command's worst reply is
// within its limit (and some reply was timed). Passed, the measured text
// gives every command's median and worst ("median/worst S 3/4 ms, H60
// 12/15 ms"); failed, only the commands over their limits ("H60 median
// 140 ms, worst 180 ms") and the limit text only theirs ("H60 150 ms"). The
// JSON always holds every command: measured {"H60": {"replies": 9,
// "medianMs": 12, "worstMs": 15}}, limit {"H60": 150}.
struct TimingJudgement {
    bool passed = false;
    Figure measured;
    Figure limit;
};
TimingJudgement JudgeTiming(const QList<CommandTiming> &timings, const QMap<QString, double> &limitMs);

// The limits of the commands, equal ones together, in the order given:
// "S, V, G 100 ms; H60, I60 150 ms"; the JSON is {"S": 100, ...}.
Figure ReplyLimitFigure(const QMap<QString, double> &limitMs, const QStringList &commands);

// Milliseconds as the output shows them: "12", "12.5".
QString MsText(double ms);

} // namespace kavrel::selftest
