#pragma once

#include "card/Uid.h"
#include "reader/ReaderSession.h"
#include "selftest/ReplyTiming.h"
#include "selftest/Step.h"
#include "selftest/UnitResult.h"
#include "station/ModuleTestObserver.h"
#include "station/ModuleTestPlan.h"

#include <QString>

#include <optional>
#include <variant>

namespace kavrel::station {

// What one step of the unit found.
struct StepVerdict {
    bool passed = false;
    selftest::Figure measured;
    std::optional<selftest::Figure> limit; // in place of the step's own (the timing step's over-limit commands)
};

// The state the steps share on the unit's session: every reply time so far,
// and what the steps found for the record.
struct StepContext {
    StepContext(reader::ReaderSession &session, const ModuleTestPlan &plan, ModuleTestObserver &observer)
        : session(session)
        , plan(plan)
        , observer(observer)
    {}

    // Keeps the answer's reply time under command ("H60").
    template<typename T>
    void time(const QString &command, const reader::ReaderAnswer<T> &answer)
    {
        if (answer.replyMs)
            times[command].append(*answer.replyMs);
    }

    reader::ReaderSession &session;
    const ModuleTestPlan &plan;
    // Told at once when the test leaves the reference card changed.
    ModuleTestObserver &observer;
    selftest::ReplyTimes times;
    QString serialNumber;
    QString versionText;
    std::optional<card::Uid> uid; // the card the detect step saw; none when it saw none or more than one
};

// The six steps, in the order the test runs them (AllSteps).
StepVerdict LinkStep(StepContext &context);
StepVerdict VersionStep(StepContext &context);
StepVerdict DetectStep(StepContext &context);
StepVerdict ReadStep(StepContext &context);
StepVerdict WriteStep(StepContext &context);
StepVerdict TimingStep(StepContext &context);

// What a test of a unit came to: the unit's result, or, when the job was
// cancelled while a step ran, no verdict.
using UnitTest = std::variant<selftest::UnitResult, selftest::InterruptedUnit>;

// Runs the steps in order on the context's session until one fails or the
// link's wait is cancelled, telling the observer of each as it starts and
// ends; the steps after a failed one stay not run.
UnitTest RunUnitTest(StepContext &context, selftest::UnitInfo info);

// The unit's test as far as it came when the reader did not answer on
// opening: the link step failed with the cause.
selftest::UnitResult UnitNotAnswering(selftest::UnitInfo info, const selftest::Limits &limits, const QString &cause);

// "no reply to S ..." for a step that measured nothing: the figure's text
// and {"cause": ...}.
selftest::Figure CauseFigure(const QString &cause);

} // namespace kavrel::station
