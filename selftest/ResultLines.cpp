#include "selftest/ResultLines.h"

#include <algorithm>

namespace kavrel::selftest {

namespace {

// A unit whose serial number was never read is "unit (serial number unknown)".
QString unitName(const QString &serialNumber)
{
    return serialNumber.isEmpty() ? QStringLiteral("(serial number unknown)") : serialNumber;
}

} // namespace

QString JudgedText(const StepResult &step)
{
    if (step.limit.text.isEmpty())
        return step.measured.text;
    const QString limit = QStringLiteral("(limit %1)").arg(step.limit.text);
    return step.measured.text.isEmpty() ? limit : step.measured.text + QLatin1Char(' ') + limit;
}

QString StepLine(const StepResult &step)
{
    const QString name = StepNameText(step.step);
    switch (step.verdict) {
    case Verdict::NotRun:
        return QStringLiteral("NOT RUN %1").arg(name);
    case Verdict::Pass:
        return step.measured.text.isEmpty() ? QStringLiteral("PASS %1").arg(name)
                                            : QStringLiteral("PASS %1: %2").arg(name, step.measured.text);
    case Verdict::Fail: {
        const QString judged = JudgedText(step);
        return judged.isEmpty() ? QStringLiteral("FAIL %1").arg(name) : QStringLiteral("FAIL %1: %2").arg(name, judged);
    }
    }
    return {};
}

QStringList InterruptedLines(const InterruptedUnit &unit)
{
    QStringList lines{QStringLiteral("INTERRUPTED %1").arg(StepNameText(unit.step))};
    for (auto step = std::find(AllSteps.begin(), AllSteps.end(), unit.step) + 1; step != AllSteps.end(); ++step)
        lines.append(StepLine({*step, Verdict::NotRun, {}, {}, {}, 0}));
    lines.append(QStringLiteral("INTERRUPTED unit %1 during %2: no verdict; nothing reported or recorded")
                     .arg(unitName(unit.unit), StepNameText(unit.step)));
    return lines;
}

QString UnitLine(const UnitResult &unit)
{
    const QString id = unitName(unit.info().unit);
    if (unit.passed())
        return QStringLiteral("PASS unit %1 (%2 steps, %3 s)")
            .arg(id)
            .arg(unit.stepsRun())
            .arg(QString::number(unit.seconds(), 'f', 1));
    const auto failed = unit.failedStep();
    if (!failed)
        return QStringLiteral("FAIL unit %1: the test ended after %2 of %3 steps")
            .arg(id)
            .arg(unit.stepsRun())
            .arg(unit.steps().size());
    const QString judged = JudgedText(*failed);
    const QString name = StepNameText(failed->step);
    return QStringLiteral("FAIL unit %1: %2").arg(id, judged.isEmpty() ? name : name + QLatin1Char(' ') + judged);
}

} // namespace kavrel::selftest
