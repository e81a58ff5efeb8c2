#include "cli/DumpFiles.h"
#include "cli/Interruption.h"
#include "cli/Output.h"
#include "cli/ReaderChoice.h"
#include "cli/RecordsChoice.h"
#include "cli/SelftestPutBack.h"
#include "cli/Subcommands.h"
#include "selftest/JsonLinesReport.h"
#include "selftest/JunitReport.h"
#include "selftest/LimitsFile.h"
#include "selftest/ResultLines.h"
#include "station/ModuleTest.h"
#include "station/ModuleTestFiles.h"

#include <QJsonArray>

using kavrel::card::CardImage;
using kavrel::card::Key;
using kavrel::result::Check;
using kavrel::result::FailureKind;
using kavrel::result::Result;
using kavrel::selftest::InterruptedLines;
using kavrel::selftest::InterruptedUnit;
using kavrel::selftest::Limits;
using kavrel::selftest::LoadLimits;
using kavrel::selftest::StepNameText;
using kavrel::selftest::StepResult;
using kavrel::selftest::UnitResult;
using kavrel::station::CheckModuleTestReports;
using kavrel::station::CheckReferenceCompares;
using kavrel::station::ModuleTestObserver;
using kavrel::station::ModuleTestPlan;
using kavrel::station::ModuleTestReport;
using kavrel::station::ModuleTestSetup;
using kavrel::station::ReferenceChange;
using kavrel::station::RunModuleTest;
using kavrel::station::StationRecords;
using kavrel::station::UnitNotTested;

namespace kavrel::cli {

namespace {

struct SelftestOptions {
    std::string reference;
    std::string limits;
    std::string report;
    std::string junit;
};

Result<ModuleTestPlan> planOf(const SelftestOptions &options, const CommonOptions &common, Output &out)
{
    ModuleTestPlan plan;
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
    plan.keyGiven = !common.key.empty();
    if (options.reference.empty())
        return plan;
    plan.referenceFile = QString::fromStdString(options.reference);
    Result<CardImage> reference = LoadDump(plan.referenceFile, common, out);
    if (!reference.ok())
        return reference.failure();
    plan.reference = reference.value();
    if (const Check compares = CheckReferenceCompares(plan); !compares.ok())
        return compares.failure();
    return plan;
}

// The job's set-up and the port it opens.
struct SelftestRun {
    ModuleTestSetup setup;
    ReaderPortChoice port;
};

// The options resolved into the job's set-up, everything checked before the
// unit is tested: the limits, the reference, both reports, the store and the
// names; then the port.
Result<SelftestRun> runOf(const SelftestOptions &options, const CommonOptions &common, Output &out)
{
    Result<ModuleTestPlan> plan = planOf(options, common, out);
    if (!plan.ok())
        return plan.failure();
    if (const Check targets
        = CheckModuleTestReports(QString::fromStdString(options.report), QString::fromStdString(options.junit));
        !targets.ok())
        return targets.failure();
    Result<StationRecords> records = OpenStationRecords(common);
    if (!records.ok())
        return records.failure();
    const ReaderPortChoice port = ChosenReaderPort(common, out);
    return SelftestRun{{port.devicePath, std::move(plan).value(), QString::fromStdString(options.report),
                        QString::fromStdString(options.junit), std::move(records).value()},
                       port};
}

// The unit's lines as the test goes: each step as it ends, then the steps
// not run and the unit's verdict; the reference card left changed at once,
// with the command that puts it back.
class SelftestLines : public ModuleTestObserver {
public:
    SelftestLines(Output &out, const SelftestRun &run)
        : out_(out)
        , device_(run.setup.device)
        , plan_(run.setup.plan)
        , port_(run.port)
    {}

    void readerOpened() override { RememberReaderPort(port_); }
    void stepDone(const StepResult &step) override { out_.line(StepLine(step)); }
    void unitDone(const UnitResult &unit) override
    {
        for (qsizetype step = unit.stepsRun(); step < unit.steps().size(); ++step)
            stepDone(unit.steps().at(step));
        out_.line(UnitLine(unit));
    }
    void referenceChanged(const ReferenceChange &change) override
    {
        for (const QString &line : PutBackLines(change, device_, plan_))
            out_.error(line);
    }

private:
    Output &out_;
    QString device_;
    ModuleTestPlan plan_;
    ReaderPortChoice port_;
};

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

Check reportUnit(const UnitResult &unit, const ModuleTestReport &report, Output &out)
{
    QJsonArray lines;
    for (const QJsonObject &line : UnitRecords(unit))
        lines.append(line);
    out.set("unit", unit.info().unit.isEmpty() ? QJsonValue() : QJsonValue(unit.info().unit));
    out.set("passed", unit.passed());
    out.set("report", lines);

    const Check reported = !report.jsonLinesReported.ok() ? report.jsonLinesReported : report.junitReported;
    if (unit.passed())
        return !reported.ok() ? reported : report.recorded;
    for (const Check &check : {reported, report.recorded})
        if (!check.ok())
            out.error(check.message());
    return Said(FailureKind::Incomplete);
}

Check runSelftest(const SelftestOptions &options, const CommonOptions &common, Output &out)
{
    Result<SelftestRun> run = runOf(options, common, out);
    if (!run.ok())
        return run.failure();
    // From here on Ctrl+C ends any wait on the reader, the open included.
    WatchInterruption();
    SelftestLines lines(out, run.value());
    const ModuleTestReport report = RunModuleTest(std::move(run).value().setup, InterruptionCancellation(), lines);
    if (const auto *notTested = std::get_if<UnitNotTested>(&report.outcome))
        return notTested->cause;
    if (const auto *interrupted = std::get_if<InterruptedUnit>(&report.outcome))
        return reportInterrupted(*interrupted, out);
    return reportUnit(std::get<UnitResult>(report.outcome), report, out);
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
