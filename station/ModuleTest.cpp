#include "station/ModuleTest.h"

#include "reader/ReaderSession.h"
#include "selftest/JsonLinesReport.h"
#include "selftest/JunitReport.h"
#include "station/ModuleTestSteps.h"
#include "station/ReaderOpening.h"

#include <QJsonObject>

using kavrel::link::Cancellation;
using kavrel::link::ReaderLink;
using kavrel::reader::ReaderSession;
using kavrel::records::Record;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Result;
using kavrel::selftest::AddToJunitReport;
using kavrel::selftest::AppendJsonLinesReport;
using kavrel::selftest::Figure;
using kavrel::selftest::InterruptedUnit;
using kavrel::selftest::StepName;
using kavrel::selftest::StepNameText;
using kavrel::selftest::StepResult;
using kavrel::selftest::UnitInfo;
using kavrel::selftest::UnitResult;

namespace kavrel::station {

namespace {

Check recordUnit(StationRecords &records, const UnitResult &unit, const UnitFacts &facts)
{
    if (!records.on())
        return {};
    Record record = records.draft(RecordJob::Selftest, facts.uid);
    record.readerSerial = unit.info().unit;
    record.readerVersion = facts.version.trimmed();
    if (unit.startedAt().isValid())
        record.startedAt = unit.startedAt();
    record.outcome = unit.passed() ? RecordOutcome::Success : RecordOutcome::Failed;
    // The line's Pareto of failing steps is counted from these.
    if (const std::optional<StepResult> failed = unit.failedStep())
        record.failedStep = StepNameText(failed->step);
    record.exchanges = facts.exchanges;
    const Result<qint64> inserted = records.insert(record);
    if (!inserted.ok())
        return Failure{FailureKind::Store, NotRecorded(inserted.failure())};
    return {};
}

// A reader that does not answer once its port is open fails the link step.
UnitResult notAnswering(const ModuleTestSetup &setup, const UnitInfo &info, const QString &cause,
                        ModuleTestObserver &observer)
{
    UnitResult unit = UnitNotAnswering(info, setup.plan.limits, cause);
    observer.stepStarted(StepName::Link);
    observer.stepDone(unit.steps().first());
    return unit;
}

// The unit's test on a link whose line is in step.
ModuleTestOutcome testInStep(ReaderLink &link, const ModuleTestSetup &setup, const UnitInfo &info,
                             ModuleTestObserver &observer, UnitFacts &facts)
{
    observer.readerOpened();
    ReaderSession session(link);
    StepContext context(session, setup.plan, observer);
    UnitTest test = RunUnitTest(context, info);
    facts = {context.uid, context.versionText, session.exchanges()};
    return std::visit([](auto &&done) -> ModuleTestOutcome { return std::move(done); }, std::move(test));
}

// The unit's test on its reader; a unit not tested when the port did not open.
ModuleTestOutcome testUnit(const ModuleTestSetup &setup, const UnitInfo &info, const Cancellation &cancel,
                           ModuleTestObserver &observer, UnitFacts &facts)
{
    ReaderLink link;
    const Check opened = OpenReader(link, setup.device, cancel);
    // Cancelled while the port opened or the line was brought in step: the
    // link step was running.
    if (!opened.ok() && cancel.interrupted())
        return InterruptedUnit{{}, StepName::Link};
    if (opened.failedWith(FailureKind::Lost))
        return notAnswering(setup, info, opened.message(), observer);
    if (!opened.ok())
        return UnitNotTested{opened.failure()};
    return testInStep(link, setup, info, observer, facts);
}

// The same on a link that is open already.
ModuleTestOutcome testOnLink(ReaderLink &link, const ModuleTestSetup &setup, const UnitInfo &info,
                             ModuleTestObserver &observer, UnitFacts &facts)
{
    const Check inStep = BringInStep(link);
    if (!inStep.ok() && link.cancellation().interrupted())
        return InterruptedUnit{{}, StepName::Link};
    if (!inStep.ok())
        return notAnswering(setup, info, inStep.message(), observer);
    return testInStep(link, setup, info, observer, facts);
}

UnitInfo unitInfoOf(const ModuleTestSetup &setup)
{
    const StationIdentity &identity = setup.records.identity();
    return {{}, identity.station, identity.operatorName, setup.plan.referenceUid(), identity.tool};
}

// A unit with a verdict goes to both reports and the records, each tried whatever became of the others.
ModuleTestReport reported(ModuleTestSetup &setup, ModuleTestReport report, const Cancellation &cancel,
                          ModuleTestObserver &observer)
{
    const UnitResult *unit = report.unit();
    if (!unit)
        return report;
    observer.unitDone(*unit);
    if (!setup.jsonLinesReport.isEmpty())
        report.jsonLinesReported = AppendJsonLinesReport(setup.jsonLinesReport, *unit, cancel.flag());
    if (!setup.junitReport.isEmpty())
        report.junitReported = AddToJunitReport(setup.junitReport, *unit, cancel.flag());
    report.recorded = recordUnit(setup.records, *unit, report.facts);
    return report;
}

} // namespace

ModuleTestReport RunModuleTest(ModuleTestSetup setup, const Cancellation &cancel, ModuleTestObserver &observer)
{
    ModuleTestReport report;
    report.outcome = testUnit(setup, unitInfoOf(setup), cancel, observer, report.facts);
    return reported(setup, std::move(report), cancel, observer);
}

ModuleTestReport RunModuleTestOn(ReaderLink &link, ModuleTestSetup setup, ModuleTestObserver &observer)
{
    ModuleTestReport report;
    report.outcome = testOnLink(link, setup, unitInfoOf(setup), observer, report.facts);
    return reported(setup, std::move(report), link.cancellation(), observer);
}

ModuleTestReport FailLabelDiffers(ModuleTestSetup setup, const QString &serial, const QString &label,
                                  const Cancellation &cancel, ModuleTestObserver &observer)
{
    UnitInfo info = unitInfoOf(setup);
    info.unit = serial;
    UnitResult unit(std::move(info), setup.plan.limits);
    unit.record({false,
                 {QStringLiteral("serial number %1: label and module differ").arg(serial),
                  QJsonObject{{QStringLiteral("serialNumber"), serial}, {QStringLiteral("label"), label}}},
                 QDateTime::currentDateTimeUtc(),
                 0,
                 Figure{QStringLiteral("serial number %1, as its label").arg(label),
                        QJsonObject{{QStringLiteral("label"), label}}}});
    observer.stepDone(unit.steps().first());
    ModuleTestReport report;
    report.outcome = std::move(unit);
    return reported(setup, std::move(report), cancel, observer);
}

} // namespace kavrel::station
