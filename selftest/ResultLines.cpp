#include "selftest/ResultLines.h"

namespace kavrel::selftest {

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

QString UnitLine(const UnitResult &unit)
{
    const QString id = unit.info().unit.isEmpty() ? QStringLiteral("(serial number unknown)") : unit.info().unit;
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
