#include "records/Record.h"
#include "station/BatchRun.h"
#include "tests/station/BatchOnThread.h"

#include <QTest>

#include <atomic>

using kavrel::records::RecordOutcome;
using kavrel::records::StoreUrl;
using kavrel::station::BatchCard;
using kavrel::station::BatchSetup;
using kavrel::station::BatchSummary;
using kavrel::station::StationRecords;

namespace {

using Stop = BatchSummary::Stop;

} // namespace

// A batch of station/ in this process, on an emulated reader: cards that
// leave part way, a batch cancelled while it waits, and two batches on two
// readers at once.
class StationBatchTest : public QObject {
    Q_OBJECT

    // A batch restore of the patterned template on the reader, without records.
    std::optional<BatchSetup> restoreOn(CountingEmulator &reader, int count)
    {
        auto records = OpenRecords(StoreUrl(), QStringLiteral("station-1"));
        if (!records.ok())
            return std::nullopt;
        return BatchSetup{reader.path(), PatternedTemplate(), count, false, nullptr, std::move(records).value()};
    }

private slots:
    // The first card leaves the field part way, or another card takes its
    // place: its record tells what was written, what may have been and what
    // was not tried, and the batch goes on with the next card.
    void aCardLeavesPartWay_data()
    {
        QTest::addColumn<bool>("swapped");
        QTest::addColumn<QString>("reason");
        QTest::newRow("taken away") << false << "no card in the field";
        QTest::newRow("swapped") << true << "; then card C0DE0002 was in the field: blocks ";
    }
    void aCardLeavesPartWay()
    {
        QFETCH(bool, swapped);
        QFETCH(QString, reason);
        CountingEmulator reader(CardNumbered(1));
        QVERIFY(reader.started());
        reader.server().setCardPresent(false);
        // G, 40 trailer reads, then writes, read-backs and card checks.
        const auto partWay = [swapped](CountingEmulator &laid) {
            const int request = laid.requests() + 1 + 40 + 50;
            if (swapped)
                laid.cardSwappedAfter(request, CardNumbered(2));
            else
                laid.cardOutAfter(request);
        };
        CardLayer layer(reader, {{CardNumbered(1), partWay}, {CardNumbered(2)}}, patternedImage());
        std::optional<BatchSetup> setup = restoreOn(reader, 1);
        QVERIFY(setup);
        BatchThread batch(std::move(*setup), layer);
        const std::optional<BatchSummary> summary = batch.wait();
        QVERIFY(summary);
        QVERIFY(!summary->notStarted);
        QCOMPARE(summary->stop, Stop::CountReached);
        QCOMPARE(summary->done, 1);
        QCOMPARE(summary->failed, 1);

        const QList<BatchCard> cards = layer.reported();
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0].uid.text(), QStringLiteral("C0DE0001"));
        const auto &left = cards[0].record;
        QCOMPARE(left.outcome, RecordOutcome::Incomplete);
        QVERIFY2(left.reason.contains(reason), qPrintable(left.reason));
        QVERIFY(left.counts);
        QVERIFY(left.counts->written > 0);
        QCOMPARE(left.counts->written + left.counts->mayBeWritten + left.counts->failed + left.counts->notTried,
                 TemplateDataBlocks);
        QVERIFY(left.exchanges > 40);
        QVERIFY(left.endedAt >= left.startedAt);

        QCOMPARE(cards[1].uid.text(), QStringLiteral("C0DE0002"));
        QCOMPARE(cards[1].record.outcome, RecordOutcome::Success);
        QCOMPARE(cards[1].record.counts->written, TemplateDataBlocks);
        QCOMPARE(layer.templateBlocks().last(), TemplateDataBlocks);
        QCOMPARE(summary->cards.size(), 2);
    }

    // Cancelled while it waits for the next card: the summary holds the
    // cards done before.
    void aBatchCancelledWhileItWaits()
    {
        CountingEmulator reader(CardNumbered(3));
        QVERIFY(reader.started());
        reader.server().setCardPresent(false);
        CardLayer layer(reader, {{CardNumbered(3)}}, patternedImage());
        std::optional<BatchSetup> setup = restoreOn(reader, 0);
        QVERIFY(setup);
        BatchThread batch(std::move(*setup), layer);
        const std::optional<BatchSummary> summary = batch.wait();
        QVERIFY(summary);
        QCOMPARE(summary->stop, Stop::Cancelled);
        QVERIFY(!summary->cause);
        QCOMPARE(summary->done, 1);
        QCOMPARE(layer.reported().size(), 1);
    }

    // Two batches on two readers in one process, each on its own thread:
    // both find their first card before either goes on, and each reader's
    // cards get the whole template.
    void twoBatchesOnTwoReadersAtOnce()
    {
        CountingEmulator readerA(CardNumbered(10));
        CountingEmulator readerB(CardNumbered(20));
        QVERIFY(readerA.started() && readerB.started());
        readerA.server().setCardPresent(false);
        readerB.server().setCardPresent(false);
        CardLayer layerA(readerA, {{CardNumbered(10)}, {CardNumbered(11)}, {CardNumbered(12)}}, patternedImage());
        CardLayer layerB(readerB, {{CardNumbered(20)}, {CardNumbered(21)}, {CardNumbered(22)}}, patternedImage());
        std::atomic<int> found{0};
        std::atomic<bool> metA{false};
        std::atomic<bool> metB{false};
        layerA.onCardFound = [&] { metA = metA || Meet(found); };
        layerB.onCardFound = [&] { metB = metB || Meet(found); };
        std::optional<BatchSetup> setupA = restoreOn(readerA, 3);
        std::optional<BatchSetup> setupB = restoreOn(readerB, 3);
        QVERIFY(setupA && setupB);
        BatchThread batchA(std::move(*setupA), layerA);
        BatchThread batchB(std::move(*setupB), layerB);
        const std::optional<BatchSummary> summaryA = batchA.wait();
        const std::optional<BatchSummary> summaryB = batchB.wait();
        QVERIFY(summaryA && summaryB);
        QVERIFY(metA && metB);
        for (const CardLayer *layer : {&layerA, &layerB}) {
            QCOMPARE(layer->templateBlocks(), (QList<int>{TemplateDataBlocks, TemplateDataBlocks, TemplateDataBlocks}));
        }
        QCOMPARE(summaryA->done, 3);
        QCOMPARE(summaryB->done, 3);
        QCOMPARE(summaryA->stop, Stop::CountReached);
        QCOMPARE(summaryB->stop, Stop::CountReached);
    }
};

QTEST_GUILESS_MAIN(StationBatchTest)
#include "tst_station_batch.moc"
