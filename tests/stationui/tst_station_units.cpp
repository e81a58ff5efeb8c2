#include "records/RecordStore.h"
#include "station/LineYield.h"
#include "stationapp/StationJobs.h"
#include "stationui/StationWindow.h"
#include "stationui/tiles/TileTexts.h"
#include "tests/stationui/EmulatedFixtures.h"
#include "tests/stationui/WindowLabels.h"
#include "tests/support/UnitReports.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTest>

#include <algorithm>

using kavrel::records::Record;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::records::RecordStore;
using kavrel::sim::ModuleFaults;
using kavrel::station::StepFailures;
using kavrel::station::TestYield;
using kavrel::station::TestYieldOf;
using kavrel::stationapp::MakeTileSetup;
using kavrel::stationui::StationOptions;
using kavrel::stationui::StationWindow;
using kavrel::stationui::TileActivity;
using kavrel::stationui::TileController;
using kavrel::stationui::TileTexts;
using kavrel::stationui::TileVerdict;

namespace {

// A unit takes long enough at the reader's line speed that units on
// several readers plainly overlap, and a test can act while a step runs.
constexpr int Baud = 115200;
constexpr int VerdictMs = 30000;

ModuleFaults slowCard(int ms, QList<int> droppedWrites = {})
{
    ModuleFaults faults;
    faults.cardTimeMs = ms;
    faults.droppedWriteBlocks = std::move(droppedWrites);
    return faults;
}

// An earlier unit's test, minutes ago.
Record earlier(const QString &unit, int minutesAgo, const QString &failedStep, const QString &station)
{
    Record record;
    record.job = RecordJob::Selftest;
    record.readerSerial = unit;
    record.station = station;
    record.operatorName = QStringLiteral("ana");
    record.startedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
    record.endedAt = record.startedAt.addSecs(1);
    record.outcome = failedStep.isEmpty() ? RecordOutcome::Success : RecordOutcome::Failed;
    record.failedStep = failedStep;
    record.toolVersion = QStringLiteral("0.1");
    return record;
}

bool fill(const EmulatedFixtures &fixtures, const QList<Record> &records)
{
    auto store = RecordStore::Open(fixtures.store());
    return store.ok() && store.value()->insertMany(records).ok();
}

} // namespace

// The station window's real tiles against emulated readers, offscreen: each
// tile tests unit after unit on its fixture with the module test, keeps its
// verdict, counts retests from the store and keeps its reports and records.
class TestStationUnits : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings("TIRAX", "KAVRELConfig").clear(); }

    // Four units on four readers at once, the third with a write that does
    // not take: three pass and one fails at its write step, in both reports
    // and the records, their tests overlapping in time; the yield view's
    // figures and Pareto are those of the store's records.
    void fourUnitsAtOnce()
    {
        EmulatedFixtures fixtures({{"M1000001", slowCard(20)},
                                   {"M1000002", slowCard(20)},
                                   {"M1000003", slowCard(20, {4})},
                                   {"M1000004", slowCard(20)}},
                                  Baud);
        QVERIFY(fixtures.started());
        // Earlier in the shift: one unit passed, one failed detect and passed
        // on its retest; another station's unit failed read.
        QVERIFY(fill(fixtures,
                     {earlier("M0900001", 30, {}, "bench-3"), earlier("M0900002", 29, "detect", "bench-3"),
                      earlier("M0900002", 28, {}, "bench-3"), earlier("M0900003", 27, "read", "bench-4")}));
        StationWindow window(fixtures.options(), MakeTileSetup);
        const QDateTime since = QDateTime::currentDateTime().addSecs(-3600);
        window.findChild<QWidget *>("since")->setProperty("dateTime", since);
        window.show();
        window.startAll();
        for (int n = 1; n <= 4; ++n)
            QTRY_COMPARE_WITH_TIMEOUT(VerdictOf(window, n)->text(), n == 3 ? "FAIL" : "PASS", VerdictMs);
        QVERIFY2(window.tiles()[2]->state().verdictDetail.startsWith(
                     "write 1:0 (block 4): the write was confirmed, yet the block read back with its old bytes"),
                 qPrintable(window.tiles()[2]->state().verdictDetail));

        QString error;
        const QList<ReportedUnit> lines = JsonLinesUnits(fixtures.jsonLines(), error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(lines.size(), 4);
        QStringList verdicts;
        for (const ReportedUnit &unit : lines)
            verdicts.append(unit.unit + ' ' + unit.verdicts.last() + ' ' + unit.verdicts.filter(" fail").join(','));
        verdicts.sort();
        QCOMPARE(verdicts,
                 QStringList({"M1000001 unit pass ", "M1000002 unit pass ", "M1000003 unit fail write fail,unit fail",
                              "M1000004 unit pass "}));
        QCOMPARE(JunitUnits(fixtures.junit(), error).size(), 4);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        const QList<Record> tested = fixtures.records().mid(0, 4); // newest first
        QCOMPARE(tested.size(), 4);
        const auto latestStart = std::max_element(tested.cbegin(), tested.cend(), [](const Record &a, const Record &b) {
                                     return a.startedAt < b.startedAt;
                                 })->startedAt;
        const auto earliestEnd = std::min_element(tested.cbegin(), tested.cend(), [](const Record &a, const Record &b) {
                                     return a.endedAt < b.endedAt;
                                 })->endedAt;
        QVERIFY2(latestStart < earliestEnd, "the four units were tested one after the other");
        for (const Record &record : tested) {
            QCOMPARE(record.station, "bench-3");
            QCOMPARE(record.failedStep, record.readerSerial == "M1000003" ? "write" : "");
        }

        // The yield of this station since the shift's start, as the store's records give it.
        QList<Record> stations;
        for (const Record &record : fixtures.records())
            if (record.station == "bench-3")
                stations.append(record);
        const TestYield expected = TestYieldOf(stations, {since.toUTC(), {}}, 2);
        QCOMPARE(expected.unitsTested, 6);
        QCOMPARE(expected.passedFirstTime, 4);
        QCOMPARE(expected.pareto, QList<StepFailures>({{"detect", 1}, {"write", 1}}));
        QTRY_COMPARE_WITH_TIMEOUT(FigureOf(window, "unitsTested"), "6", VerdictMs);
        QCOMPARE(FigureOf(window, "passedFirstTime"), QString::number(expected.passedFirstTime));
        QCOMPARE(FigureOf(window, "firstPassYield"), "66.7 %");
        QCOMPARE(FigureOf(window, "retests"), QString::number(expected.retests));
        QCOMPARE(QAccessible::queryAccessibleInterface(window.findChild<QWidget *>("pareto"))
                     ->text(QAccessible::Description),
                 "detect: 1 failure, 50.0 % cumulative; write: 1 failure, 100.0 % cumulative");
    }

    // A reader lost while its unit's detect step runs fails that step on its
    // tile alone, which then says the reader is gone; the other unit passes.
    void aReaderGoneMidUnit()
    {
        EmulatedFixtures fixtures({{"M1000001", slowCard(50)}, {"M1000002", slowCard(50)}}, Baud);
        QVERIFY(fixtures.started());
        StationWindow window(fixtures.options(), MakeTileSetup);
        window.show();
        window.startAll();
        TileController &gone = *window.tiles()[0];
        QTRY_COMPARE_WITH_TIMEOUT(gone.state().doing, "detect", VerdictMs);
        fixtures.unplugReader(0);

        QTRY_COMPARE_WITH_TIMEOUT(VerdictOf(window, 1)->text(), "FAIL", VerdictMs);
        QVERIFY2(gone.state().verdictDetail.startsWith("detect "), qPrintable(gone.state().verdictDetail));
        QTRY_COMPARE_WITH_TIMEOUT(gone.state().activity, TileActivity::ReaderGone, VerdictMs);
        QVERIFY(TileTexts::Activity(gone.state(), false).startsWith("reader gone: "));
        QCOMPARE(gone.state().verdict, TileVerdict::Fail);
        QTRY_COMPARE_WITH_TIMEOUT(VerdictOf(window, 2)->text(), "PASS", VerdictMs);
        QVERIFY(window.tiles()[1]->running());

        const QList<Record> records = fixtures.records();
        QCOMPARE(records.size(), 2);
        for (const Record &record : records)
            QCOMPARE(record.failedStep, record.readerSerial == "M1000001" ? "detect" : "");
    }

    void scannedLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QStringList>("steps"); // as the JSON lines report has them
        QTest::newRow("the unit's own") << "M1000001"
                                        << "PASS"
                                        << QStringList{"link pass",  "version pass", "detect pass", "read pass",
                                                       "write pass", "timing pass",  "unit pass"};
        QTest::newRow("another unit's") << "M1000009"
                                        << "FAIL" << QStringList{"link fail",    "version not run", "detect not run",
                                                                 "read not run", "write not run",   "timing not run",
                                                                 "unit fail"};
    }

    // With --scan the unit waits for the label the scanner types into its
    // tile; a label that names another unit fails the unit at its link step
    // as "label and module differ", in both reports and the records.
    void scannedLabel()
    {
        QFETCH(QString, label);
        QFETCH(QString, verdict);
        QFETCH(QStringList, steps);
        EmulatedFixtures fixtures({{"M1000001"}});
        QVERIFY(fixtures.started());
        StationOptions options = fixtures.options();
        options.scan = true;
        StationWindow window(options, MakeTileSetup);
        window.show();
        window.startAll();
        const TileController &tile = *window.tiles()[0];
        QTRY_COMPARE_WITH_TIMEOUT(tile.state().activity, TileActivity::ScanLabel, VerdictMs);
        // The unit answers at the first poll, and waits.
        QTest::qWait(500);
        QCOMPARE(tile.state().activity, TileActivity::ScanLabel);
        QVERIFY(fixtures.records().isEmpty());

        auto *field = window.findChild<QWidget *>("tile1")->findChild<QLineEdit *>("label");
        QTest::keyClicks(field, label);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(VerdictOf(window, 1)->text(), verdict, VerdictMs);
        QString error;
        const QList<ReportedUnit> lines = JsonLinesUnits(fixtures.jsonLines(), error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().unit, "M1000001");
        QCOMPARE(lines.first().verdicts, steps);
        const QList<Record> records = fixtures.records();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().readerSerial, "M1000001");
        QCOMPARE(records.first().failedStep, verdict == "FAIL" ? "link" : "");
        if (verdict == "FAIL")
            QVERIFY2(TileTexts::Verdict(tile.state()).contains("label and module differ"),
                     qPrintable(TileTexts::Verdict(tile.state())));
    }

    // A unit is tested once while it stays on the fixture. With --retests 1,
    // a unit that failed once at another station and fails here goes to
    // rework; plugged in again, it is not tested again.
    void aUnitFailedBeyondTheRetestsGoesToRework()
    {
        EmulatedFixtures fixtures({{"M1000001", slowCard(0, {4})}});
        QVERIFY(fixtures.started());
        QVERIFY(fill(fixtures, {earlier("M1000001", 10, "write", "bench-4")}));
        StationOptions options = fixtures.options();
        options.retests = 1;
        StationWindow window(options, MakeTileSetup);
        window.show();
        window.startAll();
        const TileController &tile = *window.tiles()[0];
        QTRY_COMPARE_WITH_TIMEOUT(VerdictOf(window, 1)->text(), "FAIL", VerdictMs);
        QVERIFY(tile.state().toRework);
        QVERIFY2(TileTexts::Verdict(tile.state()).endsWith(", to rework"),
                 qPrintable(TileTexts::Verdict(tile.state())));
        QTest::qWait(1000);
        QCOMPARE(fixtures.records().size(), 2);

        for (int plugged = 0; plugged < 2; ++plugged) {
            fixtures.plugOut(0);
            QTRY_COMPARE_WITH_TIMEOUT(tile.state().activity, TileActivity::Waiting, VerdictMs);
            fixtures.plugIn(0);
            QTRY_COMPARE_WITH_TIMEOUT(tile.state().activity, TileActivity::TakeAway, VerdictMs);
            QCOMPARE(VerdictOf(window, 1)->text(), "TO REWORK");
        }
        QCOMPARE(fixtures.records().size(), 2);
        QString error;
        QCOMPARE(JsonLinesUnits(fixtures.jsonLines(), error).size(), 1);
    }

    // Closing the window while four units are in their detect step ends
    // every tile's job at once: no verdict on any unit, so nothing goes to
    // the reports or the records.
    void closingEndsEveryJobAtOnce()
    {
        EmulatedFixtures fixtures({{"M1000001", slowCard(50)},
                                   {"M1000002", slowCard(50)},
                                   {"M1000003", slowCard(50)},
                                   {"M1000004", slowCard(50)}},
                                  Baud);
        QVERIFY(fixtures.started());
        StationWindow window(fixtures.options(), MakeTileSetup);
        window.show();
        window.startAll();
        for (const TileController *tile : window.tiles())
            QTRY_COMPARE_WITH_TIMEOUT(tile->state().doing, "detect", VerdictMs);

        QElapsedTimer closing;
        closing.start();
        window.close();
        for (const TileController *tile : window.tiles())
            QTRY_VERIFY_WITH_TIMEOUT(!tile->running(), VerdictMs);
        QVERIFY2(closing.elapsed() < 1000,
                 qPrintable(QStringLiteral("the jobs ended %1 ms after the window closed").arg(closing.elapsed())));
        for (const TileController *tile : window.tiles()) {
            QCOMPARE(tile->state().verdict, TileVerdict::Interrupted);
            QCOMPARE(tile->state().verdictDetail, "during detect: no verdict");
        }
        QVERIFY(!QFile::exists(fixtures.jsonLines()));
        QVERIFY(!QFile::exists(fixtures.junit()));
        QVERIFY(fixtures.records().isEmpty());
    }
};

QTEST_MAIN(TestStationUnits)
#include "tst_station_units.moc"
