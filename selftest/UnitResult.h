#pragma once

#include "selftest/Limits.h"
#include "selftest/Step.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kavrel::selftest {

// Who and what a unit's records name.
struct UnitInfo {
    QString unit; // the reader's serial number; empty until the link step has read it
    QString station;
    QString operatorName;
    std::optional<QString> referenceUid; // none when the test runs without a reference card
    QString tool;                        // the program that tested: "kavrel-m1-cli 0.1"
};

// What one step did, as its runner saw it.
struct StepOutcome {
    bool passed = false;
    Figure measured;
    QDateTime startedAt; // UTC
    double seconds = 0;
    // In place of the step's limit from the limits, when the step judged
    // against a narrower one (timing names only the commands over theirs).
    std::optional<Figure> limit;
};

// The steps of one unit, in order. Each starts not run, with its limit; the
// runner records one outcome after the other, and the test ends at the first
// failed step: every step after it stays not run.
class UnitResult {
public:
    UnitResult(UnitInfo info, const Limits &limits);

    const UnitInfo &info() const { return info_; }
    void setUnit(const QString &serialNumber) { info_.unit = serialNumber; }

    // The step to run next; none when every step has run or one failed.
    std::optional<StepName> nextStep() const;
    // Records the outcome of nextStep(); ignored once there is none.
    void record(const StepOutcome &outcome);

    // Every step, in order: those run with their verdicts, the rest not run.
    const QList<StepResult> &steps() const { return steps_; }
    // Every step ran and passed.
    bool passed() const;
    // The step that failed; none while none has.
    std::optional<StepResult> failedStep() const;
    int stepsRun() const { return int(next_); }
    // From the first step's start; invalid when no step ran.
    QDateTime startedAt() const;
    // The steps' seconds together.
    double seconds() const;

private:
    UnitInfo info_;
    QList<StepResult> steps_;
    qsizetype next_ = 0;
    bool failed_ = false;
};

// A test given up while a step ran (SIGINT, SIGTERM): no verdict on the
// unit, so nothing of it goes to a report or a record.
struct InterruptedUnit {
    QString unit;                   // the serial number when the link step read it; else empty
    StepName step = StepName::Link; // the step that was running
};

} // namespace kavrel::selftest
