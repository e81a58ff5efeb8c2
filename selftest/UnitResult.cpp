#include "selftest/UnitResult.h"

#include "selftest/StepLimits.h"

#include <utility>

namespace kavrel::selftest {

UnitResult::UnitResult(UnitInfo info, const Limits &limits)
    : info_(std::move(info))
{
    for (const StepName step : AllSteps)
        steps_.append({step, Verdict::NotRun, {}, StepLimit(step, limits, info_.referenceUid), {}, 0});
}

std::optional<StepName> UnitResult::nextStep() const
{
    if (failed_ || next_ >= steps_.size())
        return std::nullopt;
    return steps_[next_].step;
}

void UnitResult::record(const StepOutcome &outcome)
{
    if (!nextStep())
        return;
    StepResult &step = steps_[next_++];
    step.verdict = outcome.passed ? Verdict::Pass : Verdict::Fail;
    step.measured = outcome.measured;
    step.startedAt = outcome.startedAt.toUTC();
    step.seconds = outcome.seconds;
    if (outcome.limit)
        step.limit = *outcome.limit;
    failed_ = !outcome.passed;
}

bool UnitResult::passed() const
{
    return !failed_ && next_ == steps_.size();
}

std::optional<StepResult> UnitResult::failedStep() const
{
    if (!failed_)
        return std::nullopt;
    return steps_[next_ - 1];
}

QDateTime UnitResult::startedAt() const
{
    return steps_.first().startedAt;
}

double UnitResult::seconds() const
{
    double total = 0;
    for (const StepResult &step : steps_)
        total += step.seconds;
    return total;
}

} // namespace kavrel::selftest
