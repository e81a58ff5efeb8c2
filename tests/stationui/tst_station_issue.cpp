#include "records/Record.h"
#include "station/LineYield.h"
#include "stationapp/StationJobs.h"
#include "stationui/StationWindow.h"
#include "stationui/tiles/TileTexts.h"
#include "tests/stationui/EmulatedDesk.h"
#include "tests/stationui/WindowLabels.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSet>
#include <QSettings>
#include <QTest>

using kavrel::records::Record;
using kavrel::records::RecordOutcome;
using kavrel::sim::Card;
using kavrel::sim::ModuleFaults;
using kavrel::station::IssueYield;
using kavrel::station::IssueYieldOf;
using kavrel::station::RowsLeft;
using kavrel::stationapp::MakeTileSetup;
using kavrel::stationui::CardStage;
using kavrel::stationui::StationOptions;
using kavrel::stationui::StationWindow;
using kavrel::stationui::TileActivity;
using kavrel::stationui::TileController;
using kavrel::stationui::TileTexts;
using kavrel::stationui::TileVerdict;

namespace {

constexpr int Baud = 115200;
constexpr int VerdictMs = 30000;

// The yield view's figures, in its order.
QStringList issueFigures(StationWindow &window)
{
    QStringList figures;
    for (const char *name : {"issued", "refused", "failed", "rowsLeft"})
        figures.append(FigureOf(window, name));
    return figures;
}

// The figures the store's records and rows give for this shift.
QStringList storeFigures(const EmulatedDesk &desk, const QDateTime &since)
{
    const IssueYield yield
        = IssueYieldOf(desk.records(), {since.toUTC(), {}}, QStringLiteral("badges"), RowsLeft(desk.rows()));
    return {QString::number(yield.issued), QString::number(yield.refused), QString::number(yield.failed),
            QString::number(*yield.rowsLeft)};
}

// The card's record in the store, newest first.
std::optional<Record> recordOf(const EmulatedDesk &desk, const QByteArray &uid)
{
    for (const Record &record : desk.records())
        if (record.uid == QString::fromLatin1(uid.toHex().toUpper()))
            return record;
    return std::nullopt;
}

} // namespace

// The station window's real tiles at an issuing desk of emulated readers,
// offscreen: each tile issues the job's rows to the cards laid on its
// reader, every row to one card across the tiles, and says what became of
// each card; the yield view's figures are the store's.
class TestStationIssue : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings("TIRAX", "KAVRELConfig").clear(); }

    // Four cards laid two by two on two readers: four rows, one to a card,
    // each card holding its row's name and sequence number and key A of its
    // diversified sectors; one log line and one record a card.
    void fourRowsAcrossTwoReaders()
    {
        EmulatedDesk desk(2, 4, Baud);
        QVERIFY(desk.started());
        StationOptions options = desk.options();
        QVERIFY(options.issue);
        options.issueLog = desk.path("cards.jsonl");
        StationWindow window(options, MakeTileSetup);
        const QDateTime since = QDateTime::currentDateTime().addSecs(-3600);
        window.findChild<QWidget *>("since")->setProperty("dateTime", since);
        window.show();
        window.startAll();

        QList<Card> issued;
        QSet<int> rows;
        for (int pair = 0; pair < 2; ++pair) {
            for (int n = 0; n < 2; ++n) {
                QTRY_COMPARE_WITH_TIMEOUT(window.tiles()[n]->state().activity, TileActivity::Waiting, VerdictMs);
                desk.lay(n, Card(NumberedUid(2 * pair + n + 1)));
            }
            for (int n = 0; n < 2; ++n) {
                const TileController &tile = *window.tiles()[n];
                // The last card's verdict stays until this one is found.
                QTRY_COMPARE_WITH_TIMEOUT(tile.state().cardUid, QStringLiteral("C0DE000%1").arg(2 * pair + n + 1),
                                          VerdictMs);
                QTRY_COMPARE_WITH_TIMEOUT(VerdictOf(window, n + 1)->text(), "ISSUED", VerdictMs);
                QVERIFY(tile.state().row);
                rows.insert(*tile.state().row);
                QCOMPARE(TileTexts::Subject(tile.state()),
                         QStringLiteral("card C0DE000%1, row %2").arg(2 * pair + n + 1).arg(*tile.state().row));
                issued.append(desk.reader(n).card());
                desk.takeAway(n);
            }
        }
        QCOMPARE(rows, QSet<int>({0, 1, 2, 3}));
        for (const Card &card : issued) {
            const std::optional<Record> record = recordOf(desk, card.uid());
            QVERIFY(record);
            QCOMPARE(record->outcome, RecordOutcome::Success);
            QCOMPARE(record->station, "desk-1");
            QVERIFY(record->issueRow);
            const int row = *record->issueRow;
            QCOMPARE(BlocksOtherThan(card, ExpectedCard(card.uid(), Employees[row], row)), QList<int>());
        }
        QCOMPARE(desk.rows().issued, 4);
        QCOMPARE(RowsLeft(desk.rows()), 0);
        const QByteArray log = FileBytes(options.issueLog);
        QVERIFY2(log.count('\n') == 4, log.constData());
        QVERIFY(!log.contains(MasterDigits));
        QTRY_COMPARE_WITH_TIMEOUT(issueFigures(window), QStringList({"4", "0", "0", "0"}), VerdictMs);
        QCOMPARE(issueFigures(window), storeFigures(desk, since));
    }

    // A card that holds another use's data is refused on its tile, naming
    // the block, with nothing written to it; the other tile issues its card
    // meanwhile. The yield counts one issued, one refused.
    void aCardWithDataIsRefusedWhileTheOtherGoesOn()
    {
        EmulatedDesk desk(2, 4, Baud);
        QVERIFY(desk.started());
        StationWindow window(desk.options(), MakeTileSetup);
        window.show();
        window.startAll();
        QByteArray image = Card(NumberedUid(1)).image();
        image.replace(13 * 16, 16, QByteArray::fromHex("0102030405060708090A0B0C0D0E0F10"));
        const std::optional<Card> held = Card::FromImage(image);
        QVERIFY(held);
        for (int n = 0; n < 2; ++n)
            QTRY_COMPARE_WITH_TIMEOUT(window.tiles()[n]->state().activity, TileActivity::Waiting, VerdictMs);
        desk.lay(0, *held);
        desk.lay(1, Card(NumberedUid(2)));

        QTRY_COMPARE_WITH_TIMEOUT(VerdictOf(window, 1)->text(), "NOT ISSUED", VerdictMs);
        QCOMPARE(TileTexts::Verdict(window.tiles()[0]->state()),
                 "NOT ISSUED, card holds data: block 13 holds 0102030405060708090A0B0C0D0E0F10");
        QTRY_COMPARE_WITH_TIMEOUT(VerdictOf(window, 2)->text(), "ISSUED", VerdictMs);
        QCOMPARE(desk.reader(0).card().image(), image);
        QVERIFY(window.tiles()[0]->running());
        QCOMPARE(recordOf(desk, NumberedUid(1))->outcome, RecordOutcome::Skipped);
        QTRY_COMPARE_WITH_TIMEOUT(issueFigures(window), QStringList({"1", "1", "0", "3"}), VerdictMs);
        QCOMPARE(issueFigures(window), storeFigures(desk, QDateTime::currentDateTime().addSecs(-3600)));
    }

    // A job's last row issued on one tile: the card laid on the other is not
    // issued, and that tile's job ends, saying no row is left.
    void noRowLeftEndsTheTilesJob()
    {
        EmulatedDesk desk(2, 1);
        QVERIFY(desk.started());
        StationWindow window(desk.options(), MakeTileSetup);
        window.show();
        window.startAll();
        QTRY_COMPARE_WITH_TIMEOUT(window.tiles()[0]->state().activity, TileActivity::Waiting, VerdictMs);
        desk.lay(0, Card(NumberedUid(1)));
        QTRY_COMPARE_WITH_TIMEOUT(VerdictOf(window, 1)->text(), "ISSUED", VerdictMs);
        desk.lay(1, Card(NumberedUid(2)));
        const TileController &last = *window.tiles()[1];
        QTRY_VERIFY_WITH_TIMEOUT(!last.running(), VerdictMs);
        QCOMPARE(VerdictOf(window, 2)->text(), "NOT ISSUED");
        const QString noRow = "no row of job badges is left: every row is issued or another card's";
        QCOMPARE(TileTexts::Verdict(last.state()), "NOT ISSUED, " + noRow);
        QCOMPARE(TileTexts::Activity(last.state(), true), "stopped: " + noRow);
        QCOMPARE(desk.reader(1).card().image(), Card(NumberedUid(2)).image());
        QTRY_COMPARE_WITH_TIMEOUT(FigureOf(window, "rowsLeft"), "0", VerdictMs);
    }

    // A reader unplugged: its tile says it is gone and waits for it; the
    // other tile issues its card.
    void aReaderGoneLeavesTheOtherTile()
    {
        EmulatedDesk desk(2, 2);
        QVERIFY(desk.started());
        StationWindow window(desk.options(), MakeTileSetup);
        window.show();
        window.startAll();
        const TileController &gone = *window.tiles()[0];
        QTRY_COMPARE_WITH_TIMEOUT(gone.state().activity, TileActivity::Waiting, VerdictMs);
        desk.unplugReader(0);
        QTRY_COMPARE_WITH_TIMEOUT(gone.state().activity, TileActivity::ReaderGone, VerdictMs);
        QVERIFY2(TileTexts::Activity(gone.state(), true).startsWith("reader gone: "),
                 qPrintable(TileTexts::Activity(gone.state(), true)));
        QVERIFY(gone.running());
        desk.lay(1, Card(NumberedUid(2)));
        QTRY_COMPARE_WITH_TIMEOUT(VerdictOf(window, 2)->text(), "ISSUED", VerdictMs);
        QCOMPARE(RowsLeft(desk.rows()), 1);
    }

    void aCardStoppedPartWayKeepsItsRow_data()
    {
        QTest::addColumn<bool>("windowClosed");
        QTest::newRow("the card taken away") << false;
        QTest::newRow("the window closed") << true;
    }

    // A card taken away while its blocks are written, or in hand when the
    // window closes: its tile says so, its record says how far it came, and
    // it keeps its row; laid again, it gets that row and ends issued.
    void aCardStoppedPartWayKeepsItsRow()
    {
        QFETCH(bool, windowClosed);
        ModuleFaults slow;
        slow.cardTimeMs = 60;
        EmulatedDesk desk(1, 2, Baud, slow);
        QVERIFY(desk.started());
        auto window = std::make_unique<StationWindow>(desk.options(), MakeTileSetup);
        window->show();
        window->startAll();
        QTRY_COMPARE_WITH_TIMEOUT(window->tiles()[0]->state().activity, TileActivity::Waiting, VerdictMs);
        desk.lay(0, Card(NumberedUid(1)));
        QTRY_VERIFY_WITH_TIMEOUT(window->tiles()[0]->state().cardStage == CardStage::Writing
                                     && window->tiles()[0]->state().progress >= 1,
                                 VerdictMs);
        if (windowClosed) {
            QElapsedTimer closing;
            closing.start();
            window->close();
            QTRY_VERIFY_WITH_TIMEOUT(!window->tiles()[0]->running(), VerdictMs);
            QVERIFY2(closing.elapsed() < 10000, qPrintable(QString::number(closing.elapsed())));
            QCOMPARE(VerdictOf(*window, 1)->text(), "INTERRUPTED");
        } else {
            desk.takeAway(0);
            QTRY_COMPARE_WITH_TIMEOUT(VerdictOf(*window, 1)->text(), "FAILED", VerdictMs);
            QVERIFY2(TileTexts::VerdictDetail(window->tiles()[0]->state())
                         .endsWith("it keeps row 0 and gets it again when it is laid again"),
                     qPrintable(TileTexts::VerdictDetail(window->tiles()[0]->state())));
        }
        std::optional<Record> record = recordOf(desk, NumberedUid(1));
        QTRY_VERIFY_WITH_TIMEOUT((record = recordOf(desk, NumberedUid(1))).has_value(), VerdictMs);
        QVERIFY(record->outcome != RecordOutcome::Success);
        QCOMPARE(record->issueRow, std::optional<int>(0));
        QVERIFY(record->counts && record->counts->written >= 1);
        QCOMPARE(RowsLeft(desk.rows()), 2);

        if (windowClosed) {
            window = std::make_unique<StationWindow>(desk.options(), MakeTileSetup);
            window->show();
            window->startAll();
        }
        desk.lay(0, desk.reader(0).card());
        QTRY_COMPARE_WITH_TIMEOUT(VerdictOf(*window, 1)->text(), "ISSUED", VerdictMs);
        QCOMPARE(window->tiles()[0]->state().row, std::optional<int>(0));
        QCOMPARE(BlocksOtherThan(desk.reader(0), ExpectedCard(NumberedUid(1), Employees[0], 0)), QList<int>());
        QTRY_COMPARE_WITH_TIMEOUT(issueFigures(*window), QStringList({"1", "0", "0", "1"}), VerdictMs);
    }
};

QTEST_MAIN(TestStationIssue)
#include "tst_station_issue.moc"
