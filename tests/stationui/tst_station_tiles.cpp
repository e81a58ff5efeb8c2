#include "stationui/tiles/StationReader.h"
#include "stationui/tiles/TileController.h"
#include "stationui/tiles/TileGrid.h"
#include "stationui/tiles/TileTexts.h"
#include "tests/stationui/ScriptedJob.h"

#include <QSignalSpy>
#include <QTest>

using kavrel::issuing::ForeignBlock;
using kavrel::link::Cancellation;
using kavrel::records::IssueRow;
using kavrel::records::Revocation;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Result;
using kavrel::selftest::StepName;
using kavrel::station::Admission;
using kavrel::station::IssueSkip;
using kavrel::station::UnitHistory;
using kavrel::stationui::CardStage;
using kavrel::stationui::CardVerdict;
using kavrel::stationui::GridFor;
using kavrel::stationui::ParseStationReader;
using kavrel::stationui::ParseStationReaders;
using kavrel::stationui::StationReader;
using kavrel::stationui::TileActivity;
using kavrel::stationui::TileController;
using kavrel::stationui::TileEvents;
using kavrel::stationui::TileRules;
using kavrel::stationui::TileState;
using kavrel::stationui::TileTexts;
using kavrel::stationui::TileVerdict;

namespace tile = kavrel::stationui::tile;

Q_DECLARE_METATYPE(kavrel::stationui::CardVerdict)

namespace {

// A card whose block holds bytes of another use.
IssueSkip heldData(int block)
{
    IssueSkip skip;
    skip.why = IssueSkip::Why::HoldsData;
    skip.held = ForeignBlock{block, false, QByteArray::fromHex("0102030405060708090A0B0C0D0E0F10"), {}};
    return skip;
}

// One tile on a scripted job.
struct Tile {
    Tile(Script script, TileRules rules = {}, const QString &name = QStringLiteral("/dev/ttyUSB0"), int number = 1)
        : watch(std::make_shared<JobWatch>())
        , controller(number, StationReader{name, name}, std::make_unique<ScriptedJob>(std::move(script), watch),
                     std::move(rules))
    {}

    const TileState &state() const { return controller.state(); }

    std::shared_ptr<JobWatch> watch;
    TileController controller;
};

TileRules withHistory(UnitHistory history, int retests)
{
    TileRules rules;
    rules.retests = retests;
    rules.history = [history](const QString &, const Cancellation &) -> Result<UnitHistory> { return history; };
    return rules;
}

} // namespace

// A tile's controller, driven by scripted jobs on their own threads.
class TestStationTiles : public QObject {
    Q_OBJECT

private slots:
    void verdictStaysUntilTheNextUnitStarts()
    {
        Tile tile([](const Cancellation &cancel, TileEvents &events, JobWatch &watch) {
            TestUnit(events, "M1000001", FailedAt(StepName::Detect, "18/20", "20/20"));
            if (!AwaitGo(cancel, watch))
                return;
            events.waiting();
            if (!AwaitGo(cancel, watch))
                return;
            events.unitArrived("M1000002");
            events.stepStarted(StepName::Link);
        });
        QVERIFY(tile.controller.start());
        QTRY_COMPARE(tile.state().verdict, TileVerdict::Fail);
        QCOMPARE(tile.state().unit, "M1000001");
        QCOMPARE(TileTexts::Verdict(tile.state()), "FAIL, detect 18/20 (limit 20/20)");
        QCOMPARE(tile.state().activity, TileActivity::TakeAway);

        tile.watch->go.release();
        QTRY_COMPARE(tile.state().activity, TileActivity::Waiting);
        QCOMPARE(tile.state().verdict, TileVerdict::Fail);

        tile.watch->go.release();
        QTRY_COMPARE(tile.state().unit, "M1000002");
        QTRY_COMPARE(tile.state().doing, "link");
        QCOMPARE(tile.state().verdict, TileVerdict::None);
        QCOMPARE(TileTexts::Activity(tile.state(), false), "testing: link");
    }

    // However the job waits (holding, on the operator's label, on its script),
    // a stop reaches it within milliseconds and the tile says it stopped.
    void stopEndsTheJobAtOnce_data()
    {
        QTest::addColumn<bool>("scan");
        QTest::addColumn<bool>("awaitsGo");
        QTest::newRow("holding") << false << false;
        QTest::newRow("waiting for the label") << true << false;
        QTest::newRow("waiting in its script") << false << true;
    }

    void stopEndsTheJobAtOnce()
    {
        QFETCH(bool, scan);
        QFETCH(bool, awaitsGo);
        TileRules rules;
        rules.scan = scan;
        Tile tile(
            [scan, awaitsGo](const Cancellation &cancel, TileEvents &events, JobWatch &watch) {
                events.waiting();
                if (scan)
                    events.unitArrived("M1000001");
                if (awaitsGo)
                    AwaitGo(cancel, watch);
            },
            rules);
        QSignalSpy ended(&tile.controller, &TileController::jobEnded);
        QVERIFY(tile.controller.start());
        QTRY_VERIFY(tile.watch->running);
        QTest::qWait(20);

        const qint64 stoppedAt = NowNs();
        tile.controller.stop();
        QTRY_VERIFY(tile.watch->cancelSeenNs != 0);
        const double ms = (tile.watch->cancelSeenNs - stoppedAt) / 1e6;
        QVERIFY2(ms < 50, qPrintable(QStringLiteral("the job saw its cancellation after %1 ms").arg(ms)));
        QTRY_COMPARE(ended.count(), 1);
        QVERIFY(!tile.controller.running());
        QCOMPARE(tile.state().activity, TileActivity::Stopped);
        QVERIFY(tile.controller.start());
    }

    void scannedLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("detail");
        QTest::newRow("the same") << "M1000001" << int(TileVerdict::Pass) << "";
        QTest::newRow("another unit's") << "M1000009" << int(TileVerdict::Fail)
                                        << "link label and module differ (limit label M1000009)";
    }

    // With --scan a unit is tested only once its label is scanned, and fails
    // when the label names another serial number.
    void scannedLabel()
    {
        QFETCH(QString, label);
        QFETCH(int, verdict);
        QFETCH(QString, detail);
        TileRules rules;
        rules.scan = true;
        Tile tile([](const Cancellation &, TileEvents &events, JobWatch &) { TestUnit(events, "M1000001", Passed()); },
                  rules);
        QVERIFY(tile.controller.start());
        QTRY_COMPARE(tile.state().activity, TileActivity::ScanLabel);
        QTest::qWait(30);
        QCOMPARE(tile.state().verdict, TileVerdict::None);

        tile.controller.scanLabel(label + "\n");
        QCOMPARE(TileTexts::Subject(tile.state()), "label " + label);
        QTRY_COMPARE(int(tile.state().verdict), verdict);
        QCOMPARE(tile.state().verdictDetail, detail);
        QCOMPARE(TileTexts::Subject(tile.state()), "unit M1000001");
    }

    // A unit that failed may be tested again up to the retests; a unit that
    // fails beyond them goes to rework and is not tested again.
    void retests_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("passedBefore");
        QTest::addColumn<int>("retests");
        QTest::addColumn<bool>("tested");
        QTest::addColumn<bool>("toRework");
        QTest::newRow("first test fails") << 0 << false << 2 << true << false;
        QTest::newRow("second retest fails") << 2 << false << 2 << true << true;
        QTest::newRow("beyond the retests") << 3 << false << 2 << false << true;
        QTest::newRow("beyond, but passed once") << 3 << true << 2 << true << false;
        QTest::newRow("no retests, failed once") << 1 << false << 0 << false << true;
    }

    void retests()
    {
        QFETCH(int, failures);
        QFETCH(bool, passedBefore);
        QFETCH(int, retests);
        QFETCH(bool, tested);
        QFETCH(bool, toRework);
        std::atomic<bool> stepsRan{false};
        Tile tile(
            [&stepsRan](const Cancellation &, TileEvents &events, JobWatch &) {
                events.waiting();
                if (events.unitArrived("M1000001").admission != Admission::Test)
                    return;
                stepsRan = true;
                events.stepStarted(StepName::Link);
                events.unitDone(FailedAt(StepName::Link, "no reply", "a serial number of 8 characters"));
            },
            withHistory({failures + (passedBefore ? 1 : 0), failures, passedBefore}, retests));
        QVERIFY(tile.controller.start());
        QTRY_VERIFY(tile.state().verdict != TileVerdict::None);
        QCOMPARE(stepsRan.load(), tested);
        if (tested) {
            QCOMPARE(tile.state().verdict, TileVerdict::Fail);
            QCOMPARE(tile.state().toRework, toRework);
            QCOMPARE(TileTexts::Verdict(tile.state()).endsWith(", to rework"), toRework);
        } else {
            QCOMPARE(tile.state().verdict, TileVerdict::ToRework);
            QCOMPARE(TileTexts::Verdict(tile.state()), "TO REWORK");
        }
    }

    // A store that cannot tell a unit's tests stops the tile, saying why,
    // rather than test a unit once too often.
    void unreadableHistoryStopsTheTile()
    {
        TileRules rules;
        rules.history = [](const QString &, const Cancellation &) -> Result<UnitHistory> {
            return Failure{FailureKind::Store, "records store sqlite:/x: cannot read it"};
        };
        Tile tile([](const Cancellation &, TileEvents &events, JobWatch &) { TestUnit(events, "M1", Passed()); },
                  rules);
        QVERIFY(tile.controller.start());
        QTRY_VERIFY(!tile.controller.running());
        QCOMPARE(tile.state().verdict, TileVerdict::None);
        QCOMPARE(TileTexts::Activity(tile.state(), false), "stopped: records store sqlite:/x: cannot read it");
    }

    // A card issuing tile: the card and its row, the read, then the block
    // being written; the verdict kept until the next card, the yield read
    // again once the store has the card's record, the reader gone.
    void cardsAndTheReaderGone()
    {
        TileRules rules;
        rules.issuing = true;
        Tile tile(
            [](const Cancellation &cancel, TileEvents &events, JobWatch &watch) {
                events.waiting();
                events.cardFound("04A1B2C3");
                events.rowTaken(3);
                events.cardProgress(CardStage::Reading, 40, 80);
                if (!AwaitGo(cancel, watch))
                    return;
                events.cardProgress(CardStage::Writing, 2, 7);
                if (!AwaitGo(cancel, watch))
                    return;
                events.cardDone({CardVerdict::Outcome::Issued, 3, {}, {}});
                if (!AwaitGo(cancel, watch))
                    return;
                events.cardRecorded(std::nullopt);
                if (!AwaitGo(cancel, watch))
                    return;
                events.cardFound("04A1B2C4");
                events.cardDone({CardVerdict::Outcome::NotIssued, {}, heldData(5), {}});
                events.cardRecorded("records store sqlite:/x: the disk is full");
                if (!AwaitGo(cancel, watch))
                    return;
                events.readerGone("/dev/ttyUSB0: the device is gone");
            },
            rules);
        QSignalSpy verdicts(&tile.controller, &TileController::verdictGiven);
        QVERIFY(tile.controller.start());
        QTRY_COMPARE(TileTexts::Activity(tile.state(), true), "issuing: reading the card");
        QCOMPARE(TileTexts::Subject(tile.state()), "card 04A1B2C3, row 3");
        QCOMPARE(tile.state().progressMax, 80);
        tile.watch->go.release();
        QTRY_COMPARE(TileTexts::Activity(tile.state(), true), "issuing: writing block 2 of 7");
        QCOMPARE(tile.state().progressMax, 7);
        tile.watch->go.release();
        QTRY_COMPARE(tile.state().verdict, TileVerdict::Issued);
        QCOMPARE(TileTexts::Spoken(tile.state(), true), "Reader 1, /dev/ttyUSB0: ISSUED, row 3");
        QCOMPARE(TileTexts::Activity(tile.state(), true), "take the card away");
        QCOMPARE(verdicts.size(), 0);
        tile.watch->go.release();
        QTRY_COMPARE(verdicts.size(), 1);
        tile.watch->go.release();
        QTRY_COMPARE(tile.state().verdict, TileVerdict::NotIssued);
        QCOMPARE(TileTexts::Subject(tile.state()), "card 04A1B2C4");
        QCOMPARE(TileTexts::Verdict(tile.state()),
                 "NOT ISSUED, card holds data: block 5 holds 0102030405060708090A0B0C0D0E0F10; its record is not in "
                 "the records store: records store sqlite:/x: the disk is full");
        tile.watch->go.release();
        QTRY_COMPARE(tile.state().activity, TileActivity::ReaderGone);
        QCOMPARE(TileTexts::Activity(tile.state(), true), "reader gone: /dev/ttyUSB0: the device is gone");
        QCOMPARE(tile.state().verdict, TileVerdict::NotIssued);
    }

    // What a card's verdict rests on, in the window's words: the station's
    // refusal put into them, a trailer never by its keys, no option named.
    void cardVerdictWords_data()
    {
        QTest::addColumn<CardVerdict>("verdict");
        QTest::addColumn<QString>("words");
        using Outcome = CardVerdict::Outcome;
        QTest::newRow("issued") << CardVerdict{Outcome::Issued, 3, {}, {}} << "ISSUED, row 3";
        IssueSkip unknownBytes = heldData(5);
        unknownBytes.held->unknown = {0, 15};
        QTest::newRow("a data block, bytes not read")
            << CardVerdict{Outcome::NotIssued, {}, unknownBytes, {}}
            << "NOT ISSUED, card holds data: block 5 holds --02030405060708090A0B0C0D0E0F--";
        IssueSkip trailer = heldData(7);
        trailer.held->bytes = QByteArray::fromHex("A0A1A2A3A4A5FF0780AAB0B1B2B3B4B5");
        QTest::newRow("a trailer of another use")
            << CardVerdict{Outcome::NotIssued, {}, trailer, {}}
            << "NOT ISSUED, card holds data: block 7 holds a sector trailer of another use (access bytes FF0780, "
               "general-purpose byte AA)";
        IssueSkip unopened = heldData(51);
        unopened.held->unopened = true;
        QTest::newRow("a sector no key opens")
            << CardVerdict{Outcome::NotIssued, {}, unopened, {}}
            << "NOT ISSUED, card holds data: sector 12 opens with none of the keys tried";
        IssueSkip holdsRow;
        holdsRow.why = IssueSkip::Why::HoldsRow;
        holdsRow.row = IssueRow{};
        holdsRow.row->number = 2;
        holdsRow.row->station = "station-A";
        holdsRow.row->at = QDateTime(QDate(2026, 12, 16), QTime(7, 31), Qt::UTC);
        QTest::newRow("its row already")
            << CardVerdict{Outcome::NotIssued, 2, holdsRow, {}}
            << "NOT ISSUED, the card holds row 2 of this job already, issued at station-A on 2026-12-16 07:31 UTC; a "
               "card gets one row of a job";
        IssueSkip revoked;
        revoked.why = IssueSkip::Why::Revoked;
        revoked.revocation
            = Revocation{"04A1B2C4", QDateTime(QDate(2026, 12, 17), QTime(8, 2), Qt::UTC), "lost", "station-B", "bob"};
        QTest::newRow("revoked") << CardVerdict{Outcome::NotIssued, {}, revoked, {}}
                                 << "NOT ISSUED, the card was revoked on 2026-12-17 08:02 UTC at station-B by bob: "
                                    "lost; a revoked card is never issued";
        IssueSkip noRow;
        noRow.why = IssueSkip::Why::NoRowLeft;
        noRow.job = "badges";
        QTest::newRow("no row left") << CardVerdict{Outcome::NotIssued, {}, noRow, {}}
                                     << "NOT ISSUED, no row of job badges is left: every row is issued or another "
                                        "card's";
        QTest::newRow("taken away part way")
            << CardVerdict{Outcome::Failed, 0, {}, "stopped: the card left the field"}
            << "FAILED, stopped: the card left the field; it keeps row 0 and gets it again when it is laid again";
        QTest::newRow("stopped with the job") << CardVerdict{Outcome::Interrupted, 0, {}, "stopped: interrupted"}
                                              << "INTERRUPTED, it keeps row 0 and gets it again when it is laid again";
    }

    void cardVerdictWords()
    {
        QFETCH(CardVerdict, verdict);
        QFETCH(QString, words);
        QCOMPARE(TileTexts::Verdict(tile::CardDone(TileState{}, verdict)), words);
    }

    void subject_data()
    {
        QTest::addColumn<int>("activity");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("subject");
        QTest::newRow("unit in hand") << int(TileActivity::Testing) << "M1"
                                      << ""
                                      << "unit M1";
        QTest::newRow("next label while in hand") << int(TileActivity::TakeAway) << "M1"
                                                  << "M2"
                                                  << "unit M1; next: label M2";
        QTest::newRow("label for the next unit") << int(TileActivity::Waiting) << "M1"
                                                 << "M2"
                                                 << "label M2";
        QTest::newRow("the last unit, waiting") << int(TileActivity::Waiting) << "M1"
                                                << ""
                                                << "unit M1";
        QTest::newRow("nothing yet") << int(TileActivity::ScanLabel) << ""
                                     << ""
                                     << "";
    }

    void subject()
    {
        QFETCH(int, activity);
        QFETCH(QString, unit);
        QFETCH(QString, label);
        QFETCH(QString, subject);
        TileState state;
        state.activity = TileActivity(activity);
        state.unit = unit;
        state.label = label;
        QCOMPARE(TileTexts::Subject(state), subject);
    }

    void spoken_data()
    {
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("fail") << int(TileVerdict::Fail) << "detect 18/20 (limit 20/20)"
                              << "Reader 2, /dev/ttyUSB1: FAIL, detect 18 of 20 (limit 20 of 20)";
        QTest::newRow("pass") << int(TileVerdict::Pass) << ""
                              << "Reader 2, /dev/ttyUSB1: PASS";
        QTest::newRow("none") << int(TileVerdict::None) << ""
                              << "Reader 2, /dev/ttyUSB1: waiting for a unit";
    }

    void spoken()
    {
        QFETCH(int, verdict);
        QFETCH(QString, detail);
        QFETCH(QString, spoken);
        TileState state;
        state.number = 2;
        state.name = "/dev/ttyUSB1";
        state.activity = TileActivity::Waiting;
        state.verdict = TileVerdict(verdict);
        state.verdictDetail = detail;
        QCOMPARE(TileTexts::Spoken(state, false), spoken);
    }

    void grid_data()
    {
        QTest::addColumn<int>("tiles");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::newRow("1") << 1 << QSize(800, 600) << 1 << 1;
        QTest::newRow("4 on a wide area") << 4 << QSize(1600, 500) << 4 << 1;
        QTest::newRow("4 on a 4:3 area") << 4 << QSize(800, 600) << 2 << 2;
        QTest::newRow("8 on a wide area") << 8 << QSize(1600, 600) << 4 << 2;
        QTest::newRow("8 on a tall area") << 8 << QSize(600, 1600) << 2 << 4;
        QTest::newRow("3 on a 4:3 area") << 3 << QSize(800, 600) << 2 << 2;
    }

    void grid()
    {
        QFETCH(int, tiles);
        QFETCH(QSize, area);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QCOMPARE(GridFor(tiles, area).columns, columns);
        QCOMPARE(GridFor(tiles, area).rows, rows);
    }

    void readers_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QString>("problem");
        QTest::newRow("path, COM, URL") << QStringList{"/dev/ttyUSB0", "3", "rfc2217://fixture-2:4001"}
                                        << QStringList{"/dev/ttyUSB0", "/dev/ttyS2", "rfc2217://fixture-2:4001"} << "";
        QTest::newRow("none") << QStringList{} << QStringList{} << "no reader given";
        QTest::newRow("nine") << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9"} << QStringList{}
                              << "9 readers given; a station runs up to 8";
        QTest::newRow("COM out of range")
            << QStringList{"/dev/ttyUSB0", "21"} << QStringList{} << "reader 2: COM 21 is out of range";
        QTest::newRow("URL without a port")
            << QStringList{"tcp://fixture-2"} << QStringList{} << "reader 1: tcp://fixture-2: ";
        QTest::newRow("twice") << QStringList{"/dev/ttyS2", "3"} << QStringList{}
                               << "reader 2: /dev/ttyS2 is given twice";
        QTest::newRow("control character")
            << QStringList{"/dev/tty\x1b[2J"} << QStringList{} << "reader 1: character 9 is \\x1B";
    }

    void readers()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, devices);
        QFETCH(QString, problem);
        const auto readers = ParseStationReaders(given);
        QCOMPARE(readers.ok(), problem.isEmpty());
        if (!readers.ok()) {
            QVERIFY2(readers.message().startsWith(problem), qPrintable(readers.message()));
            return;
        }
        QStringList found;
        for (const StationReader &reader : readers.value())
            found.append(reader.device);
        QCOMPARE(found, devices);
    }
};

QTEST_GUILESS_MAIN(TestStationTiles)
#include "tst_station_tiles.moc"
