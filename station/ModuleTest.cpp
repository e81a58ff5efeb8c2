#include "station/ModuleTest.h"

#include "reader/ReaderSession.h"
#include "selftest/JsonLinesReport.h"
#include "selftest/JunitReport.h"
#include "station/ModuleTestSteps.h"
#include "station/ReaderOpening.h"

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
    if (opened.failedWith(FailureKind::Lost)) {
        UnitResult notAnswering = UnitNotAnswering(info, setup.plan.limits, opened.message());
        observer.stepStarted(StepName::Link);
        observer.stepDone(notAnswering.steps().first());
        return notAnswering;
    }
    if (!opened.ok())
        return UnitNotTested{opened.failure()};
    observer.readerOpened();
    ReaderSession session(link);
    StepContext context(session, setup.plan, observer);
    UnitTest test = RunUnitTest(context, info);
    facts = {context.uid, context.versionText, session.exchanges()};
    return std::visit([](auto &&done) -> ModuleTestOutcome { return std::move(done); }, std::move(test));
}

} // namespace

ModuleTestReport RunModuleTest(ModuleTestSetup setup, const Cancellation &cancel, ModuleTestObserver &observer)
{
    const StationIdentity &identity = setup.records.identity();
    const UnitInfo info{{}, identity.station, identity.operatorName, setup.plan.referenceUid()};
    ModuleTestReport report;
    report.outcome = testUnit(setup, info, cancel, observer, report.facts);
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

} // namespace kavrel::station
