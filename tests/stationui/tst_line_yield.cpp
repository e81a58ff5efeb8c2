#include "records/RecordStore.h"
#include "station/LineYield.h"
#include "stationui/StationWindow.h"
#include "stationui/tiles/YieldController.h"
#include "tests/stationui/ScriptedJob.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using kavrel::records::Record;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::records::RecordStore;
using kavrel::records::StoreUrl;
using kavrel::station::IssueYield;
using kavrel::station::IssueYieldOf;
using kavrel::station::StepFailures;
using kavrel::station::TestYield;
using kavrel::station::TestYieldOf;
using kavrel::station::YieldPeriod;
using kavrel::stationui::StationOptions;
using kavrel::stationui::StationReader;
using kavrel::stationui::StationWindow;
using kavrel::stationui::YieldController;
using kavrel::stationui::YieldFigures;
using kavrel::stationui::YieldQuery;

namespace {

const QDateTime ShiftStart(QDate(2026, 12, 16), QTime(6, 0), Qt::UTC);

// A unit's test at a station, minutes after the shift's start, taking a minute.
Record test(const QString &unit, int minute, const QString &failedStep = {},
            const QString &station = QStringLiteral("bench-3"))
{
    Record record;
    record.job = RecordJob::Selftest;
    record.readerSerial = unit;
    record.readerVersion = QStringLiteral("KAVREL-M1 SIM1.0");
    record.station = station;
    record.operatorName = QStringLiteral("ana");
    record.startedAt = ShiftStart.addSecs(minute * 60);
    record.endedAt = record.startedAt.addSecs(60);
    record.outcome = failedStep.isEmpty() ? RecordOutcome::Success : RecordOutcome::Failed;
    record.failedStep = failedStep;
    record.toolVersion = QStringLiteral("0.1");
    return record;
}

// Units M1 to M5 at bench-3 over 60 minutes: M1 and M2 pass at once, M3 fails
// detect and then passes, M4 fails write three times (to rework with 2
// retests), M5 fails detect once; M6 passes at bench-4; M7 was tested the day before.
QList<Record> shift()
{
    return {test("M1", 0),
            test("M2", 5),
            test("M3", 10, "detect"),
            test("M3", 20),
            test("M4", 15, "write"),
            test("M4", 25, "write"),
            test("M4", 35, "write"),
            test("M5", 59, "detect"),
            test("M6", 30, {}, "bench-4"),
            test("M7", -600, "read")};
}

// A card's issue at a station, minutes after the shift's start, taking a minute.
Record issue(const QString &uid, int minute, RecordOutcome outcome, const QString &job = QStringLiteral("badges"))
{
    Record record = test({}, minute);
    record.job = RecordJob::Issue;
    record.uid = uid;
    record.issueJob = job;
    record.outcome = outcome;
    return record;
}

QStringList paretoText(const QList<StepFailures> &pareto)
{
    QStringList text;
    for (const StepFailures &failures : pareto)
        text.append(QStringLiteral("%1 %2").arg(failures.step).arg(failures.failures));
    return text;
}

} // namespace

// The line's yield from the records: the figures and the Pareto of failing
// steps, computed and read through a store filled by the test.
class TestLineYield : public QObject {
    Q_OBJECT

private slots:
    void figures_data()
    {
        QTest::addColumn<QString>("station");
        QTest::addColumn<int>("retests");
        QTest::addColumn<int>("tested");
        QTest::addColumn<int>("firstTime");
        QTest::addColumn<int>("retested");
        QTest::addColumn<int>("rework");
        QTest::addColumn<QStringList>("pareto");
        QTest::newRow("this station") << "bench-3" << 2 << 5 << 2 << 3 << 1 << QStringList{"write 3", "detect 2"};
        QTest::newRow("the line") << "" << 2 << 6 << 3 << 3 << 1 << QStringList{"write 3", "detect 2"};
        QTest::newRow("no retests") << "bench-3" << 0 << 5 << 2 << 3 << 2 << QStringList{"write 3", "detect 2"};
    }

    void figures()
    {
        QFETCH(QString, station);
        QFETCH(int, retests);
        QFETCH(int, tested);
        QFETCH(int, firstTime);
        QFETCH(int, retested);
        QFETCH(int, rework);
        QFETCH(QStringList, pareto);
        QList<Record> records;
        for (const Record &record : shift())
            if (station.isEmpty() || record.station == station)
                records.append(record);
        const TestYield yield = TestYieldOf(records, {ShiftStart, {}}, retests);
        QCOMPARE(yield.unitsTested, tested);
        QCOMPARE(yield.passedFirstTime, firstTime);
        QCOMPARE(yield.firstPassYield, double(firstTime) / tested);
        QCOMPARE(yield.retests, retested);
        QCOMPARE(yield.toRework, rework);
        QCOMPARE(paretoText(yield.pareto), pareto);
        // From the first start (06:00) to the last end (07:00).
        QCOMPARE(yield.unitsPerHour, double(tested));
    }

    // A chosen period takes the tests that started in it; a unit's first test
    // in the period counts as its first.
    void chosenPeriod()
    {
        const TestYield yield = TestYieldOf(shift(), {ShiftStart.addSecs(12 * 60), ShiftStart.addSecs(30 * 60)}, 2);
        QCOMPARE(yield.unitsTested, 2); // M3 (its pass) and M4
        QCOMPARE(yield.passedFirstTime, 1);
        QCOMPARE(yield.retests, 1);
        QCOMPARE(paretoText(yield.pareto), QStringList{"write 2"});
    }

    // Cards of a card issuing job counted by UID: one issued after it failed
    // part way is issued, once; one laid again after it was issued is still
    // issued; one that failed and was not issued since is failed; one only
    // refused is refused; another job's cards are left out.
    void issueFigures()
    {
        const QList<Record> records{
            issue("C1", 0, RecordOutcome::Success),     issue("C1", 5, RecordOutcome::Skipped),
            issue("C2", 10, RecordOutcome::Incomplete), issue("C2", 15, RecordOutcome::Success),
            issue("C3", 20, RecordOutcome::Failed),     issue("C4", 25, RecordOutcome::Skipped),
            issue("C4", 30, RecordOutcome::Skipped),    issue("C5", 35, RecordOutcome::Success, "hotel"),
            issue("C6", -600, RecordOutcome::Success)};
        const IssueYield yield = IssueYieldOf(records, {ShiftStart, {}}, "badges", 7);
        QCOMPARE(yield.issued, 2);
        QCOMPARE(yield.failed, 1);
        QCOMPARE(yield.refused, 1);
        QCOMPARE(yield.rowsLeft, std::optional<int>(7));
        // Two cards from 06:00 to 06:31.
        QCOMPARE(yield.cardsPerHour, 2 * 60.0 / 31);
    }

    // The figures as the window reads them from an SQLite store the test fills.
    void throughTheStore()
    {
        QTemporaryDir dir;
        const StoreUrl url = StoreUrl::Parse("sqlite:" + dir.filePath("records.sqlite")).value();
        {
            auto store = RecordStore::Open(url);
            QVERIFY2(store.ok(), qPrintable(store.message()));
            const auto inserted = store.value()->insertMany(shift());
            QVERIFY2(inserted.ok(), qPrintable(inserted.message()));
        }
        YieldController controller(url);
        QSignalSpy computed(&controller, &YieldController::computed);
        YieldQuery query;
        query.period = {ShiftStart, {}};
        query.station = "bench-3";
        controller.refresh(query);
        QVERIFY(computed.wait(10000));
        const auto figures = computed.constFirst().constFirst().value<YieldFigures>();
        const TestYield expected = TestYieldOf(shift().mid(0, 8), query.period, 2);
        QCOMPARE(figures.test.unitsTested, expected.unitsTested);
        QCOMPARE(figures.test.passedFirstTime, expected.passedFirstTime);
        QCOMPARE(figures.test.retests, expected.retests);
        QCOMPARE(figures.test.toRework, expected.toRework);
        QCOMPARE(figures.test.unitsPerHour, expected.unitsPerHour);
        // The store keeps each failed unit's step, so its Pareto is the records' own.
        QCOMPARE(figures.test.pareto, expected.pareto);

        // The window's yield view shows the store's figures, for this station.
        StationOptions options;
        options.readers = {StationReader{"/dev/ttyUSB0", "/dev/ttyUSB0"}};
        options.station = "bench-3";
        options.records = url;
        ScriptedTiles scripted{[](int) { return Script([](auto &, auto &, auto &) {}); }, {}, {}};
        StationWindow window(options, scripted.factory());
        window.findChild<QWidget *>("since")->setProperty("dateTime", ShiftStart.toLocalTime());
        QMetaObject::invokeMethod(window.findChild<QWidget *>("refresh"), "click");
        QTRY_COMPARE(window.findChild<QLabel *>("firstPassYield")->text(), "40.0 %");
        QCOMPARE(window.findChild<QLabel *>("unitsTested")->text(), "5");
        QCOMPARE(window.findChild<QLabel *>("toRework")->text(), "1");
        QCOMPARE(window.findChild<QLabel *>("unitsPerHour")->text(), "5.0");
        const QString chart = QAccessible::queryAccessibleInterface(window.findChild<QWidget *>("pareto"))
                                  ->text(QAccessible::Description);
        QVERIFY2(chart.contains("write: 3 failures, 60.0 % cumulative; detect: 2 failures, 100.0 % cumulative"),
                 qPrintable(chart));
    }
};

QTEST_MAIN(TestLineYield)
#include "tst_line_yield.moc"
