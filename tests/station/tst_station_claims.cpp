#include "records/Record.h"
#include "records/RecordStore.h"
#include "station/BatchRun.h"
#include "tests/station/BatchOnThread.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using kavrel::records::RecordFilter;
using kavrel::records::RecordOutcome;
using kavrel::records::RecordStore;
using kavrel::records::StoreUrl;
using kavrel::station::BatchCard;
using kavrel::station::BatchSetup;
using kavrel::station::BatchSummary;
using kavrel::station::IssueSkip;

namespace {

constexpr int Cards = 4;

// Each station waits at each card until the other has found it too, so
// that both claim it at about the same moment.
class Rendezvous {
public:
    void arrive(std::atomic<int> &mine, const std::atomic<int> &other)
    {
        const int round = ++mine;
        QDeadlineTimer bound(20000);
        while (other.load() < round && !bound.hasExpired())
            QThread::msleep(1);
    }
    std::atomic<int> a{0};
    std::atomic<int> b{0};
};

} // namespace

// Two stations, each a batch restore on a reader of its own in this
// process, sharing one SQLite store, laid the same cards at the same time:
// every card is issued once, by one station, and skipped by the other
// without a write.
class StationClaimsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void everyCardIsIssuedOnce()
    {
        const auto url = StoreUrl::Parse(QStringLiteral("sqlite:") + dir.filePath("records.sqlite"));
        QVERIFY(url.ok());
        QList<LaidCard> cards;
        for (int n = 0; n < Cards; ++n)
            cards.append({CardNumbered(30 + n)});
        CountingEmulator readerA(CardNumbered(30));
        CountingEmulator readerB(CardNumbered(30));
        QVERIFY(readerA.started() && readerB.started());
        readerA.server().setCardPresent(false);
        readerB.server().setCardPresent(false);
        CardLayer layerA(readerA, cards, patternedImage());
        CardLayer layerB(readerB, cards, patternedImage());
        Rendezvous rendezvous;
        layerA.onCardFound = [&] { rendezvous.arrive(rendezvous.a, rendezvous.b); };
        layerB.onCardFound = [&] { rendezvous.arrive(rendezvous.b, rendezvous.a); };
        auto recordsA = OpenRecords(url.value(), QStringLiteral("station-A"));
        auto recordsB = OpenRecords(url.value(), QStringLiteral("station-B"));
        QVERIFY2(recordsA.ok() && recordsB.ok(), qPrintable(recordsA.message() + recordsB.message()));
        BatchThread batchA(
            BatchSetup{readerA.path(), PatternedTemplate(), 0, false, nullptr, std::move(recordsA).value()}, layerA);
        BatchThread batchB(
            BatchSetup{readerB.path(), PatternedTemplate(), 0, false, nullptr, std::move(recordsB).value()}, layerB);
        const std::optional<BatchSummary> summaryA = batchA.wait();
        const std::optional<BatchSummary> summaryB = batchB.wait();
        QVERIFY(summaryA && summaryB);
        QCOMPARE(summaryA->done + summaryB->done, Cards);
        QCOMPARE(summaryA->skipped + summaryB->skipped, Cards);
        QVERIFY(summaryA->notRecorded.isEmpty() && summaryB->notRecorded.isEmpty());

        const QList<BatchCard> reportedA = layerA.reported();
        const QList<BatchCard> reportedB = layerB.reported();
        QCOMPARE(reportedA.size(), Cards);
        QCOMPARE(reportedB.size(), Cards);
        for (int n = 0; n < Cards; ++n) {
            const bool byA = reportedA[n].record.outcome == RecordOutcome::Success;
            const BatchCard &issued = byA ? reportedA[n] : reportedB[n];
            const BatchCard &skipped = byA ? reportedB[n] : reportedA[n];
            QCOMPARE(issued.record.outcome, RecordOutcome::Success);
            QCOMPARE(skipped.record.outcome, RecordOutcome::Skipped);
            QVERIFY(skipped.skip && skipped.skip->why != IssueSkip::Why::DoneInThisRun);
            // Nothing is written to the card the other station issued.
            QCOMPARE((byA ? layerA : layerB).templateBlocks()[n], TemplateDataBlocks);
            QCOMPARE((byA ? layerB : layerA).templateBlocks()[n], 0);
        }

        auto store = RecordStore::OpenExisting(url.value());
        QVERIFY2(store.ok(), qPrintable(store.message()));
        for (int n = 0; n < Cards; ++n) {
            RecordFilter filter;
            filter.uid = CardNumbered(30 + n).uid().toHex().toUpper();
            const auto listed = store.value()->list(filter);
            QVERIFY2(listed.ok(), qPrintable(listed.message()));
            QCOMPARE(listed.value().size(), 2);
            const int issues
                = int(std::count_if(listed.value().cbegin(), listed.value().cend(),
                                    [](const auto &record) { return record.outcome == RecordOutcome::Success; }));
            QCOMPARE(issues, 1);
        }
    }
};

QTEST_GUILESS_MAIN(StationClaimsTest)
#include "tst_station_claims.moc"
