#pragma once

#include "card/CardImage.h"
#include "card/FixedBytes.h"
#include "reader/ReaderSession.h"
#include "selftest/Limits.h"
#include "selftest/ReplyTiming.h"
#include "selftest/Step.h"
#include "selftest/UnitResult.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace kavrel::cli {

// What the production test knows before it talks to the unit: the limits,
// the reference card that lies on the reader (when given) and the key for
// sectors whose key A the reference does not hold.
struct SelftestPlan {
    selftest::Limits limits;
    std::optional<card::CardImage> reference;
    QString referenceFile;         // as the operator named it
    card::Key key;                 // --key, else the DefaultKey setting
    bool keyOnCommandLine = false; // --key: instructions may repeat it on the terminal

    // The reference's key A of the sector when it holds it, else key.
    card::Key sectorKey(int sector) const;
    // Block 0's first four bytes as 8 upper-case digits, when the reference knows them.
    std::optional<QString> referenceUid() const;
    // The data block is to be read: every one without a reference, the
    // blocks the reference knows with one.
    bool compares(int block) const;
};

// What one step of the unit found.
struct StepVerdict {
    bool passed = false;
    selftest::Figure measured;
    std::optional<selftest::Figure> limit; // in place of the step's own (the timing step's over-limit commands)
};

// The state the steps share on the unit's session: every reply time so far,
// and what the steps found for the record.
struct StepContext {
    StepContext(reader::ReaderSession &session, const SelftestPlan &plan, std::function<void(const QString &)> alarm)
        : session(session)
        , plan(plan)
        , alarm(std::move(alarm))
    {}

    // Keeps the answer's reply time under command ("H60").
    template<typename T>
    void time(const QString &command, const reader::ReaderAnswer<T> &answer)
    {
        if (answer.replyMs)
            times[command].append(*answer.replyMs);
    }

    reader::ReaderSession &session;
    const SelftestPlan &plan;
    // Told at once, for the terminal, when the test leaves the reference card changed.
    std::function<void(const QString &)> alarm;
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

// The data blocks of sectors 1-3, which the read step reads with each of
// H60, N60 and O60 (those of them the reference knows, with a reference).
QList<int> ReadStepBlocks();

// What a test of a unit came to: the unit's result, or, when SIGINT or
// SIGTERM came while a step ran, no verdict.
using UnitTest = std::variant<selftest::UnitResult, selftest::InterruptedUnit>;

// Runs the steps in order on the context's session until one fails or the
// link's wait is interrupted, telling stepDone of each as it ends; the steps
// after a failed one stay not run.
UnitTest RunUnitTest(StepContext &context, selftest::UnitInfo info,
                     const std::function<void(const selftest::StepResult &)> &stepDone);

// The unit's test as far as it came when the reader did not answer on
// opening: the link step failed with the cause.
selftest::UnitResult UnitNotAnswering(selftest::UnitInfo info, const selftest::Limits &limits, const QString &cause);

// "no reply to S ..." for a step that measured nothing: the figure's text
// and {"cause": ...}.
selftest::Figure CauseFigure(const QString &cause);

} // namespace kavrel::cli
