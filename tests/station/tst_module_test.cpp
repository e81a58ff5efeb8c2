#include "card/CardImage.h"
#include "selftest/Step.h"
#include "sim/EmulatorServer.h"
#include "station/ModuleTest.h"
#include "tests/support/EmulatedCard.h"
#include "tests/support/FileLines.h"
#include "tests/support/StoredRecords.h"
#include "tests/support/UnitReports.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <future>
#include <memory>

using kavrel::card::Block;
using kavrel::card::BlockSize;
using kavrel::card::CardImage;
using kavrel::card::Key;
using kavrel::link::Cancellation;
using kavrel::records::Record;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::records::StoreUrl;
using kavrel::result::Result;
using kavrel::selftest::AllSteps;
using kavrel::selftest::InterruptedUnit;
using kavrel::selftest::StepName;
using kavrel::selftest::StepNameText;
using kavrel::selftest::StepResult;
using kavrel::selftest::UnitResult;
using kavrel::selftest::VerdictText;
using kavrel::sim::Card;
using kavrel::sim::DefaultVersion;
using kavrel::sim::EmulatorOptions;
using kavrel::sim::EmulatorServer;
using kavrel::sim::ModuleFaults;
using kavrel::sim::ReplyFaults;
using kavrel::station::KeySource;
using kavrel::station::ModuleTestObserver;
using kavrel::station::ModuleTestPlan;
using kavrel::station::ModuleTestReport;
using kavrel::station::ModuleTestSetup;
using kavrel::station::ReferenceChange;
using kavrel::station::RunModuleTest;
using kavrel::station::StationRecords;

namespace {

const QStringList Steps{"link", "version", "detect", "read", "write", "timing"};
const Key DefaultKey = *Key::FromHex("FFFFFFFFFFFF");

// The steps' verdicts as the reports hold them when step failed failed
// (-1: none did), without the unit's own.
QStringList verdictsFor(int failed)
{
    QStringList verdicts;
    for (int step = 0; step < Steps.size(); ++step)
        verdicts.append(Steps[step] + (failed < 0 || step < failed ? " pass" : step == failed ? " fail" : " not run"));
    return verdicts;
}

// What the job told its observer.
class HeardEvents : public ModuleTestObserver {
public:
    void readerOpened() override { ++opened; }
    void stepStarted(StepName step) override { started.append(StepNameText(step)); }
    void stepDone(const StepResult &step) override
    {
        done.append(StepNameText(step.step) + ' ' + VerdictText(step.verdict));
        measured.append(step.measured.text);
    }
    void unitDone(const UnitResult &) override { ++units; }
    void referenceChanged(const ReferenceChange &change) override { changes.append(change); }

    int opened = 0;
    QStringList started;
    QStringList done;
    QStringList measured;
    int units = 0;
    QList<ReferenceChange> changes;
};

// A faulty module as the emulator models it, and what the station expects.
struct Fault {
    ModuleFaults module;
    ReplyFaults replies;
    bool cardPresent = true;
    QByteArray version = DefaultVersion;
    int referenceDiffersIn = -1; // a block where the reference differs from the card
    QString versionPattern;      // the limits' version pattern; empty: any text
};

// The reference dump of the card, with one block changed when differsIn is one.
CardImage referenceOf(const Card &card, int differsIn = -1)
{
    CardImage image = *CardImage::FromBytes(card.image());
    if (differsIn >= 0)
        image.setBlock(differsIn, QByteArray(BlockSize, char(0x5A)));
    return image;
}

// The job on a thread of its own, as a station runs each of its readers.
std::future<ModuleTestReport> startJob(ModuleTestSetup setup, const Cancellation &cancel, ModuleTestObserver &observer)
{
    return std::async(std::launch::async, [setup = std::move(setup), cancel, &observer]() mutable {
        return RunModuleTest(std::move(setup), cancel, observer);
    });
}

// Every job ends within this, whatever its reader does.
constexpr auto JobBound = std::chrono::seconds(60);

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(KeySource)

// The module test as a job of its own, without the tool: against in-process
// emulated readers a sound unit passes and leaves the reference as it was,
// each module fault fails at its own step in the observer, the reports and
// the records, a unit cancelled mid-step is no verdict, the reference card
// left changed is said as data, and units on several readers at once go
// whole into one shared pair of reports.
class ModuleTestTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    int cases = 0;

    // One case's files: both reports and the records store.
    struct Bench {
        QString jsonLines;
        QString junit;
        StoreUrl store;
    };

    Bench newBench()
    {
        const QString prefix = dir.filePath(QStringLiteral("case-%1-").arg(++cases));
        return {prefix + "units.jsonl", prefix + "units.xml",
                StoreUrl::Parse("sqlite:" + prefix + "records.sqlite").valueOr(StoreUrl())};
    }

    static Result<ModuleTestSetup> setupFor(const QString &device, const Bench &bench, ModuleTestPlan plan,
                                            const std::atomic<bool> *stop = nullptr)
    {
        Result<StationRecords> records
            = StationRecords::Open(bench.store, {"bench-3", "ana", "kavrel-m1 station test"}, stop);
        if (!records.ok())
            return records.failure();
        return ModuleTestSetup{device, std::move(plan), bench.jsonLines, bench.junit, std::move(records).value()};
    }

    static ModuleTestPlan planFor(const std::optional<CardImage> &reference)
    {
        ModuleTestPlan plan;
        plan.key = DefaultKey;
        plan.reference = reference;
        plan.referenceFile = reference ? QStringLiteral("reference.json") : QString();
        return plan;
    }

    static QList<Record> selftestRecords(const Bench &bench) { return StoredRecords(bench.store, RecordJob::Selftest); }

    // Both reports hold exactly the one unit, with these verdicts.
    static void checkReports(const Bench &bench, const QString &unit, int failed)
    {
        QString error;
        const QList<ReportedUnit> lines = JsonLinesUnits(bench.jsonLines, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().unit, unit);
        QCOMPARE(lines.first().verdicts, verdictsFor(failed) << (failed < 0 ? "unit pass" : "unit fail"));
        const QList<ReportedUnit> suites = JunitUnits(bench.junit, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(suites.size(), 1);
        QCOMPARE(suites.first().unit, unit);
        QCOMPARE(suites.first().verdicts, verdictsFor(failed));
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void aSoundUnitPassesAndLeavesTheReferenceAsItWas_data()
    {
        QTest::addColumn<bool>("withReference");
        QTest::newRow("with the reference") << true;
        QTest::newRow("without a reference") << false;
    }
    void aSoundUnitPassesAndLeavesTheReferenceAsItWas()
    {
        QFETCH(bool, withReference);
        const Card card = cardFrom(patternedImage());
        EmulatorOptions options;
        options.card = card;
        EmulatorServer server(options);
        QVERIFY(server.start());
        const Bench bench = newBench();
        Result<ModuleTestSetup> setup = setupFor(
            server.slavePath(), bench, planFor(withReference ? std::optional(referenceOf(card)) : std::nullopt));
        QVERIFY2(setup.ok(), qPrintable(setup.message()));

        HeardEvents heard;
        const ModuleTestReport report = RunModuleTest(std::move(setup).value(), {}, heard);
        const UnitResult *unit = report.unit();
        QVERIFY(unit);
        QVERIFY(unit->passed());
        QVERIFY(report.jsonLinesReported.ok() && report.junitReported.ok() && report.recorded.ok());
        QCOMPARE(server.card().image(), card.image());
        QCOMPARE(heard.opened, 1);
        QCOMPARE(heard.started, Steps);
        QCOMPARE(heard.done, verdictsFor(-1));
        QCOMPARE(heard.units, 1);
        QVERIFY(heard.changes.isEmpty());
        QVERIFY(report.facts.uid);
        QCOMPARE(report.facts.uid->text(), QStringLiteral("1A2B3C4D"));

        checkReports(bench, "M1000001", -1);
        const QList<Record> records = selftestRecords(bench);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().outcome, RecordOutcome::Success);
        QCOMPARE(records.first().readerSerial, QStringLiteral("M1000001"));
        QCOMPARE(records.first().readerVersion, QString::fromLatin1(DefaultVersion));
        QCOMPARE(records.first().uid, QStringLiteral("1A2B3C4D"));
        QCOMPARE(records.first().station, QStringLiteral("bench-3"));
        QCOMPARE(records.first().exchanges, report.facts.exchanges);
    }

    void eachModuleFaultFailsAtItsOwnStep_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("measured"); // in the failed step's measured text
        QTest::addColumn<QString>("unit");
        Fault flaky;
        flaky.module.flakyFieldPercent = 50;
        flaky.module.seed = 7;
        Fault version;
        version.version = "KAVREL-M1 SIM2.0";
        version.versionPattern = "^KAVREL-M1 SIM1\\.";
        Fault slow;
        slow.module.cardTimeMs = 120;
        Fault dropped;
        dropped.module.droppedWriteBlocks = {4};
        Fault noCard;
        noCard.cardPresent = false;
        Fault silent;
        silent.replies = NoReplies();
        Fault reference;
        reference.referenceDiffersIn = 9;
        Fault otherCard;
        otherCard.referenceDiffersIn = 0;
        QTest::newRow("flaky field") << flaky << "detect"
                                     << "/20, UID 1A2B3C4D"
                                     << "M1000001";
        QTest::newRow("wrong version") << version << "version"
                                       << "KAVREL-M1 SIM2.0"
                                       << "M1000001";
        QTest::newRow("slow card") << slow << "timing"
                                   << "G median 1"
                                   << "M1000001";
        QTest::newRow("dropped write") << dropped << "write"
                                       << "block read back with its old bytes; put back"
                                       << "M1000001";
        QTest::newRow("no card") << noCard << "detect"
                                 << "0/20"
                                 << "M1000001";
        QTest::newRow("no answer") << silent << "link"
                                   << "stopped answering"
                                   << "";
        QTest::newRow("reference differing in one block") << reference << "read"
                                                          << "19/21 blocks equal, block 9 differs"
                                                          << "M1000001";
        QTest::newRow("a card other than the reference") << otherCard << "detect"
                                                         << "20/20, UID 1A2B3C4D"
                                                         << "M1000001";
    }
    void eachModuleFaultFailsAtItsOwnStep()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, step);
        QFETCH(QString, measured);
        QFETCH(QString, unit);
        const Card card = cardFrom(patternedImage());
        EmulatorOptions options;
        options.card = card;
        options.cardPresent = fault.cardPresent;
        options.identity.version = fault.version;
        options.module = fault.module;
        options.faults = fault.replies;
        EmulatorServer server(options);
        QVERIFY(server.start());
        const Bench bench = newBench();
        ModuleTestPlan plan = planFor(referenceOf(card, fault.referenceDiffersIn));
        plan.limits.version.setPattern(fault.versionPattern);
        Result<ModuleTestSetup> setup = setupFor(server.slavePath(), bench, plan);
        QVERIFY2(setup.ok(), qPrintable(setup.message()));

        HeardEvents heard;
        const ModuleTestReport report = RunModuleTest(std::move(setup).value(), {}, heard);
        const UnitResult *tested = report.unit();
        QVERIFY(tested);
        QVERIFY(!tested->passed());
        const int failed = int(Steps.indexOf(step));
        QCOMPARE(heard.started, Steps.mid(0, failed + 1));
        QCOMPARE(heard.done, verdictsFor(failed).mid(0, failed + 1));
        QVERIFY2(heard.measured.last().contains(measured), qPrintable(heard.measured.last()));
        QCOMPARE(heard.units, 1);
        QCOMPARE(heard.opened, step == "link" ? 0 : 1);
        QVERIFY(heard.changes.isEmpty());
        QCOMPARE(server.card().image(), card.image());

        checkReports(bench, unit, failed);
        const QList<Record> records = selftestRecords(bench);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().outcome, RecordOutcome::Failed);
        QCOMPARE(records.first().readerSerial, unit);
    }

    // Cancelled while a step waits for a reply (the emulator holds it back
    // 250 ms): no verdict, so nothing goes to either report or the records,
    // and the observer hears of no unit done. Cut short after the pattern
    // went out, the write step still says that the reference may be changed.
    void aCancelledUnitGivesNoVerdict_data()
    {
        QTest::addColumn<int>("slowRequest"); // the request whose reply is held back
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("unit");
        QTest::newRow("the S on opening") << 1 << "link"
                                          << "";
        QTest::newRow("detect") << 1 + 2 + 2 << "detect"
                                << "M1000001";
        // S on opening, S, V, 20 G, 9 H60, N60, O60, H60, then the pattern's I60.
        QTest::newRow("the pattern's write") << 1 + 2 + 20 + 11 + 2 << "write"
                                             << "M1000001";
    }
    void aCancelledUnitGivesNoVerdict()
    {
        QFETCH(int, slowRequest);
        QFETCH(QString, step);
        QFETCH(QString, unit);
        const Bench bench = newBench();
        const Card card = cardFrom(patternedImage());
        {
            // A unit tested before, so that both reports and the store hold one.
            EmulatorOptions options;
            options.card = card;
            EmulatorServer earlier(options);
            QVERIFY(earlier.start());
            Result<ModuleTestSetup> setup = setupFor(earlier.slavePath(), bench, planFor(std::nullopt));
            QVERIFY(setup.ok());
            HeardEvents heard;
            QVERIFY(RunModuleTest(std::move(setup).value(), {}, heard).unit()->passed());
        }
        const QByteArray jsonLines = FileBytes(bench.jsonLines);
        const QByteArray junit = FileBytes(bench.junit);

        CountingEmulator emulator(card);
        QVERIFY(emulator.started());
        if (slowRequest == 1)
            emulator.server().setFaults(DelayedReplies(250));
        else
            emulator.faultsAfter(slowRequest - 1, DelayedReplies(250));
        std::atomic<bool> stop{false};
        Result<ModuleTestSetup> setup = setupFor(emulator.path(), bench, planFor(std::nullopt), &stop);
        QVERIFY(setup.ok());
        HeardEvents heard;
        std::future<ModuleTestReport> job = startJob(std::move(setup).value(), Cancellation(&stop), heard);
        QElapsedTimer waiting;
        waiting.start();
        while (emulator.requests() < slowRequest && waiting.elapsed() < 10000)
            QThread::msleep(1);
        QCOMPARE(emulator.requests(), slowRequest);
        stop = true;
        QCOMPARE(job.wait_for(JobBound), std::future_status::ready);
        const ModuleTestReport report = job.get();

        const auto *interrupted = std::get_if<InterruptedUnit>(&report.outcome);
        QVERIFY(interrupted);
        QCOMPARE(StepNameText(interrupted->step), step);
        QCOMPARE(interrupted->unit, unit);
        QCOMPARE(heard.units, 0);
        QCOMPARE(heard.changes.size(), step == "write" ? 1 : 0);
        QCOMPARE(FileBytes(bench.jsonLines), jsonLines);
        QCOMPARE(FileBytes(bench.junit), junit);
        QCOMPARE(selftestRecords(bench).size(), 1);
    }

    // The line goes silent right after the pattern's write: the block
    // cannot be put back, and the observer hears at once which block holds
    // what in place of what, and whose key writes it back.
    void aReferenceLeftChangedIsSaidAsData_data()
    {
        QTest::addColumn<bool>("keyGiven");
        QTest::addColumn<QByteArray>("sectorKeyA"); // sector 1's key A on the card and in the reference
        QTest::addColumn<KeySource>("source");
        QTest::newRow("the station's default key") << false << QByteArray("FFFFFFFFFFFF") << KeySource::Setting;
        QTest::newRow("a key given for the test") << true << QByteArray("FFFFFFFFFFFF") << KeySource::Given;
        QTest::newRow("the reference's own key") << true << QByteArray("A0A1A2A3A4A5") << KeySource::Reference;
    }
    void aReferenceLeftChangedIsSaidAsData()
    {
        QFETCH(bool, keyGiven);
        QFETCH(QByteArray, sectorKeyA);
        QFETCH(KeySource, source);
        QByteArray image = patternedImage();
        setTrailer(image, 1, trailerBytes(sectorKeyA.constData()));
        const Card card = cardFrom(image);
        CountingEmulator emulator(card);
        QVERIFY(emulator.started());
        // S on opening, S, V, 20 G, 9 H60, N60, O60, then H60 and I60 of the write step.
        emulator.faultsAfter(1 + 2 + 20 + 11 + 2, NoReplies());
        ModuleTestPlan plan = planFor(referenceOf(card));
        plan.keyGiven = keyGiven;
        const Bench bench = newBench();
        Result<ModuleTestSetup> setup = setupFor(emulator.path(), bench, plan);
        QVERIFY(setup.ok());

        HeardEvents heard;
        const ModuleTestReport report = RunModuleTest(std::move(setup).value(), {}, heard);
        QVERIFY(report.unit());
        QCOMPARE(heard.done.last(), QStringLiteral("write fail"));
        QCOMPARE(heard.changes.size(), 1);
        const ReferenceChange &change = heard.changes.first();
        const Block kept = *Block::FromBytes(card.block(4));
        QByteArray patternBytes = card.block(4);
        for (char &byte : patternBytes)
            byte = char(~byte);
        QCOMPARE(change.block, 4);
        QVERIFY(change.kept == kept);
        QVERIFY(change.pattern == *Block::FromBytes(patternBytes));
        QVERIFY(!change.holds);
        QVERIFY(!change.cause.isEmpty());
        QCOMPARE(change.keySource, source);
        // What it may hold now is what it holds.
        QCOMPARE(emulator.server().block(4), patternBytes);
        checkReports(bench, "M1000001", int(Steps.indexOf("write")));
    }

    // Units on several readers at once in one process, each job on its own
    // thread with its own records: every unit goes whole into the one JSON
    // lines report, the one JUnit file and the one store they share.
    void unitsOnSeveralReadersAtOnceAreReportedWhole_data()
    {
        QTest::addColumn<int>("readers");
        QTest::newRow("two readers") << 2;
        QTest::newRow("eight readers") << 8;
    }
    void unitsOnSeveralReadersAtOnceAreReportedWhole()
    {
        QFETCH(int, readers);
        const Bench bench = newBench();
        const Card card = cardFrom(patternedImage());
        std::vector<std::unique_ptr<EmulatorServer>> servers;
        std::vector<HeardEvents> heard(readers);
        std::vector<std::future<ModuleTestReport>> jobs;
        QStringList units;
        for (int reader = 0; reader < readers; ++reader) {
            EmulatorOptions options;
            options.card = card;
            units.append(QStringLiteral("M10001%1").arg(reader, 2, 10, QLatin1Char('0')));
            options.identity.serialNumber = units.last().toLatin1();
            servers.push_back(std::make_unique<EmulatorServer>(options));
            QVERIFY(servers.back()->start());
        }
        for (int reader = 0; reader < readers; ++reader) {
            ModuleTestPlan plan = planFor(referenceOf(card));
            // Judged here is what goes where, not how fast a loaded machine answers.
            for (double &limitMs : plan.limits.replyMs)
                limitMs = 10000;
            Result<ModuleTestSetup> setup = setupFor(servers[reader]->slavePath(), bench, plan);
            QVERIFY2(setup.ok(), qPrintable(setup.message()));
            jobs.push_back(startJob(std::move(setup).value(), {}, heard[reader]));
        }
        for (std::future<ModuleTestReport> &job : jobs) {
            QCOMPARE(job.wait_for(JobBound), std::future_status::ready);
            const ModuleTestReport report = job.get();
            QVERIFY(report.unit() && report.unit()->passed());
            QVERIFY2(report.jsonLinesReported.ok(), qPrintable(report.jsonLinesReported.message()));
            QVERIFY2(report.junitReported.ok(), qPrintable(report.junitReported.message()));
            QVERIFY2(report.recorded.ok(), qPrintable(report.recorded.message()));
        }

        QString error;
        const QList<ReportedUnit> lines = JsonLinesUnits(bench.jsonLines, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QList<ReportedUnit> suites = JunitUnits(bench.junit, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList linesUnits;
        for (const ReportedUnit &unit : lines) {
            QCOMPARE(unit.verdicts, verdictsFor(-1) << "unit pass");
            linesUnits.append(unit.unit);
        }
        QStringList suitesUnits;
        for (const ReportedUnit &unit : suites) {
            QCOMPARE(unit.verdicts, verdictsFor(-1));
            suitesUnits.append(unit.unit);
        }
        QStringList recordsUnits;
        for (const Record &record : selftestRecords(bench))
            recordsUnits.append(record.readerSerial);
        linesUnits.sort();
        suitesUnits.sort();
        recordsUnits.sort();
        QCOMPARE(linesUnits, units);
        QCOMPARE(suitesUnits, units);
        QCOMPARE(recordsUnits, units);
    }
};

QTEST_GUILESS_MAIN(ModuleTestTest)
#include "tst_module_test.moc"
