#include "station/ModuleTestSteps.h"

#include <QDateTime>
#include <QElapsedTimer>

using kavrel::selftest::InterruptedUnit;
using kavrel::selftest::Limits;
using kavrel::selftest::StepName;
using kavrel::selftest::UnitInfo;
using kavrel::selftest::UnitResult;

namespace kavrel::station {

namespace {

StepVerdict runStep(StepName step, StepContext &context)
{
    switch (step) {
    case StepName::Link:
        return LinkStep(context);
    case StepName::Version:
        return VersionStep(context);
    case StepName::Detect:
        return DetectStep(context);
    case StepName::Read:
        return ReadStep(context);
    case StepName::Write:
        return WriteStep(context);
    case StepName::Timing:
        return TimingStep(context);
    }
    return {};
}

} // namespace

UnitTest RunUnitTest(StepContext &context, UnitInfo info)
{
    UnitResult unit(std::move(info), context.plan.limits);
    while (const std::optional<StepName> step = unit.nextStep()) {
        context.observer.stepStarted(*step);
        const QDateTime startedAt = QDateTime::currentDateTimeUtc();
        QElapsedTimer timer;
        timer.start();
        const StepVerdict verdict = runStep(*step, context);
        // The serial number is the unit's name from the link step on.
        if (*step == StepName::Link && !context.serialNumber.isEmpty())
            unit.setUnit(context.serialNumber);
        // A step cut short by the job's cancellation (Ctrl+C, a window
        // closed) would judge the unit on what it did not get to see: no verdict.
        if (context.session.link().cancellation().interrupted())
            return InterruptedUnit{unit.info().unit, *step};
        unit.record({verdict.passed, verdict.measured, startedAt, double(timer.nsecsElapsed()) / 1e9, verdict.limit});
        context.observer.stepDone(unit.steps().at(unit.stepsRun() - 1));
    }
    return unit;
}

UnitResult UnitNotAnswering(UnitInfo info, const Limits &limits, const QString &cause)
{
    UnitResult unit(std::move(info), limits);
    unit.record({false, CauseFigure(cause), QDateTime::currentDateTimeUtc(), 0, std::nullopt});
    return unit;
}

} // namespace kavrel::station
