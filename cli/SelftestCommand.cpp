#include "cli/CardSession.h"
#include "cli/DumpFiles.h"
#include "cli/Interruption.h"
#include "cli/Output.h"
#include "cli/ReaderChoice.h"
#include "cli/RecordsChoice.h"
#include "cli/SelftestSteps.h"
#include "cli/Subcommands.h"
#include "reader/ReaderSession.h"
#include "selftest/JsonLinesReport.h"
#include "selftest/JunitReport.h"
#include "selftest/LimitsFile.h"
#include "selftest/ReportTarget.h"
#include "selftest/ResultLines.h"

#include <QJsonArray>

#include <algorithm>

using kavrel::card::CardImage;
using kavrel::card::Key;
using kavrel::card::Uid;
using kavrel::link::ReaderLink;
using kavrel::reader::ReaderSession;
using kavrel::records::Record;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Refused;
using kavrel::result::Result;
using kavrel::selftest::CheckJsonLinesReport;
using kavrel::selftest::CheckJunitReport;
using kavrel::selftest::CheckReportTarget;
using kavrel::selftest::InterruptedLines;
using kavrel::selftest::InterruptedUnit;
using kavrel::selftest::Limits;
using kavrel::selftest::LoadLimits;
using kavrel::selftest::StepName;
using kavrel::selftest::StepNameText;
using kavrel::selftest::StepResult;
using kavrel::selftest::UnitInfo;
using kavrel::selftest::UnitResult;

using kavrel::station::NotRecorded;
using kavrel::station::StationRecords;

namespace kavrel::cli {

namespace {

struct SelftestOptions {
    std::string reference;
    std::string limits;
    std::string report;
    std::string junit;
};

Result<SelftestPlan> planOf(const SelftestOptions &options, const CommonOptions &common, Output &out)
{
    SelftestPlan plan;
    if (!options.limits.empty()) {
        Result<Limits> limits = LoadLimits(QString::fromStdString(options.limits));
        if (!limits.ok())
            return limits.failure();
        plan.limits = limits.value();
    }
    const Result<Key> key = ChosenKey(common);
    if (!key.ok())
        return key.failure();
    plan.key = key.value();
    plan.keyOnCommandLine = !common.key.empty();
    if (options.reference.empty())
        return plan;
    plan.referenceFile = QString::fromStdString(options.reference);
    Result<CardImage> reference = LoadDump(plan.referenceFile, common, out);
    if (!reference.ok())
        return reference.failure();
    plan.reference = reference.value();
    const QList<int> blocks = ReadStepBlocks();
    if (std::none_of(blocks.begin(), blocks.end(), [&plan](int block) { return plan.compares(block); }))
        return Refused(QStringLiteral("--reference %1 knows no data block of sectors 1-3, which the read step "
                                      "compares with the card; dump the reference card whole (kavrel-m1-cli dump %1)")
                           .arg(plan.referenceFile));
    return plan;
}

// Checked before the unit is tested, so that no test is lost to a report
// that cannot take it.
Check checkReportTargets(const SelftestOptions &options)
{
    if (!options.report.empty()) {
        const QString report = QString::fromStdString(options.report);
        if (const Check target = CheckReportTarget(report, QStringLiteral("--report")); !target.ok())
            return target;
        if (const Check lines = CheckJsonLinesReport(report); !lines.ok())
            return lines;
    }
    if (options.junit.empty())
        return {};
    const QString junit = QString::fromStdString(options.junit);
    if (const Check target = CheckReportTarget(junit, QStringLiteral("--junit")); !target.ok())
        return target;
    return CheckJunitReport(junit);
}

// What the test found beside the steps' verdicts, for the record.
struct UnitFacts {
    std::optional<Uid> uid;
    QString version;
    int exchanges = 0;
};

Check writeReports(const SelftestOptions &options, const UnitResult &unit)
{
    Check written;
    if (!options.report.empty())
        written = AppendJsonLinesReport(QString::fromStdString(options.report), unit);
    if (!options.junit.empty())
        if (const Check junit = AddToJunitReport(QString::fromStdString(options.junit), unit);
            !junit.ok() && written.ok())
            written = junit;
    return written;
}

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
    record.exchanges = facts.exchanges;
    const Result<qint64> inserted = records.insert(record);
    if (!inserted.ok())
        return Failure{FailureKind::Store, NotRecorded(inserted.failure())};
    return {};
}

// A test given up while a step ran judges nothing: its lines say so, and no
// report or record claims a verdict.
Check reportInterrupted(const InterruptedUnit &unit, Output &out)
{
    for (const QString &line : InterruptedLines(unit))
        out.line(line);
    out.set("unit", unit.unit.isEmpty() ? QJsonValue() : QJsonValue(unit.unit));
    out.set("interrupted", StepNameText(unit.step));
    return Said(FailureKind::TestInterrupted);
}

Check runSelftest(const SelftestOptions &options, const CommonOptions &common, Output &out)
{
    const Result<SelftestPlan> planned = planOf(options, common, out);
    if (!planned.ok())
        return planned.failure();
    const SelftestPlan &plan = planned.value();
    if (const Check targets = checkReportTargets(options); !targets.ok())
        return targets;
    Result<StationRecords> opened = OpenStationRecords(common);
    if (!opened.ok())
        return opened.failure();
    StationRecords records = std::move(opened).value();

    const UnitInfo info{{}, records.identity().station, records.identity().operatorName, plan.referenceUid()};
    const auto printStep = [&out](const StepResult &step) { out.line(StepLine(step)); };
    std::optional<UnitTest> test;
    UnitFacts facts;
    const Check tested = WithReader(common, out, [&](ReaderLink &link) -> Check {
        ReaderSession session(link);
        StepContext context(session, plan, [&out](const QString &text) { out.error(text); });
        test = RunUnitTest(context, info, printStep);
        facts = {context.uid, context.versionText, session.exchanges()};
        return {};
    });
    if (!test) {
        // Interrupted while the port opened or the line was brought in step:
        // the link step was running. Otherwise a port that did not open, or a
        // run given up before the first exchange, tested no unit.
        if (Interrupted())
            test = InterruptedUnit{{}, StepName::Link};
        else if (!tested.failedWith(FailureKind::Lost))
            return tested;
        else {
            UnitResult notAnswering = UnitNotAnswering(info, plan.limits, tested.message());
            printStep(notAnswering.steps().first());
            test = std::move(notAnswering);
        }
    }
    if (const auto *interrupted = std::get_if<InterruptedUnit>(&*test))
        return reportInterrupted(*interrupted, out);
    const UnitResult &unit = std::get<UnitResult>(*test);
    for (qsizetype step = unit.stepsRun(); step < unit.steps().size(); ++step)
        printStep(unit.steps().at(step));
    out.line(UnitLine(unit));

    QJsonArray report;
    for (const QJsonObject &line : UnitRecords(unit))
        report.append(line);
    out.set("unit", unit.info().unit.isEmpty() ? QJsonValue() : QJsonValue(unit.info().unit));
    out.set("passed", unit.passed());
    out.set("report", report);

    // Both reports and the record are tried, whatever became of the others.
    const Check reported = writeReports(options, unit);
    const Check recorded = recordUnit(records, unit, facts);
    if (unit.passed())
        return !reported.ok() ? reported : recorded;
    for (const Check &check : {reported, recorded})
        if (!check.ok())
            out.error(check.message());
    return Said(FailureKind::Incomplete);
}

} // namespace

void SetupSelftestCommand(CLI::App &app, CliRun &run)
{
    auto options = std::make_shared<SelftestOptions>();
    auto *sub = app.add_subcommand(
        "selftest",
        "the reader module's production test: link (S), version (V), detect (G), read (H60, N60, O60), write "
        "(I60 on the scratch block, put back) and timing, judged against limits; stops at the first failed step. "
        "The unit's serial number names it in every line, report and record. Exit status 0 the unit passed, 1 it "
        "failed, 2 a file that cannot be read or written, 3 the port did not open, 4 the records store, 130 "
        "interrupted (SIGINT, SIGTERM) while a step ran: no verdict, and nothing reported or recorded");
    sub->add_option("--reference", options->reference,
                    "a dump (any format the tool reads) of the reference card on the reader: the detect step "
                    "expects its UID, the read step its blocks, its keys open the sectors (default: reads only "
                    "have to succeed)");
    sub->add_option("--limits", options->limits,
                    "JSON limits, every key optional: {\"version\": \"^KAVREL-M1 V1\\\\.\", \"detect\": {\"tries\": "
                    "20, \"min\": 20}, \"replyMs\": {\"H60\": 150}, \"scratch\": \"1:0\"}");
    sub->add_option(
        "--report", options->report,
        "add the unit to this JSON lines report (.jsonl, new or this tool's): one object per step, then one "
        "with \"step\": \"unit\"");
    sub->add_option("--junit", options->junit,
                    "add the unit to this JUnit XML report: a testsuite per unit, a testcase per step; the file "
                    "is replaced whole");
    sub->footer(R"(--station and --operator name the station and the operator in the reports and the record.

Examples:
  kavrel-m1-cli --port /dev/ttyUSB0 selftest
  kavrel-m1-cli selftest --reference reference.json --limits limits.json --report units.jsonl --junit units.xml
  kavrel-m1-cli selftest --reference reference.json --station bench-3 --operator ana --report units.jsonl)");
    ChooseOnCallback(sub, run, options, runSelftest);
}

} // namespace kavrel::cli
