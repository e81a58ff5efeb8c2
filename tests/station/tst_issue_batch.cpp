#include "records/IssueManifest.h"
#include "records/RecordStore.h"
#include "records/Revocation.h"
#include "station/BatchLog.h"
#include "station/BatchRun.h"
#include "station/IssuePreparation.h"
#include "tests/records/StoreBackends.h"
#include "tests/station/BatchOnThread.h"
#include "tests/station/IssuedCardFacts.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

#include <atomic>

using kavrel::issuing::LoadedMasterKey;
using kavrel::records::ExportFormat;
using kavrel::records::IssueJobStatus;
using kavrel::records::IssueManifest;
using kavrel::records::Record;
using kavrel::records::RecordJob;
using kavrel::records::RecordJson;
using kavrel::records::RecordOutcome;
using kavrel::records::RecordStore;
using kavrel::records::Revocation;
using kavrel::records::StoreUrl;
using kavrel::records::WriteHotList;
using kavrel::records::WriteManifest;
using kavrel::result::Result;
using kavrel::sim::Card;
using kavrel::station::BatchCard;
using kavrel::station::BatchLog;
using kavrel::station::BatchSetup;
using kavrel::station::BatchSummary;
using kavrel::station::IssueJobFiles;
using kavrel::station::IssueSkip;
using kavrel::station::LoadJobMasterKey;
using kavrel::station::PrepareIssue;
using kavrel::station::ReadIssueJob;
using kavrel::station::StationRecords;

namespace {

using Stop = BatchSummary::Stop;

std::unique_ptr<RecordStore> openStore(const StoreUrl &url)
{
    Result<std::unique_ptr<RecordStore>> store = RecordStore::Open(url);
    if (!store.ok())
        qWarning("%s", qPrintable(store.message()));
    return store.ok() ? std::move(store).value() : nullptr;
}

} // namespace

// A card issuing job run by station/ in this process, as a station window
// runs it, on emulated readers with their faults: each card gets its own row,
// data and keys; stations sharing a store give each row to one card; a card
// taken away part way gets its row again; a card with data, or a revoked
// one, is refused with nothing written; and the master key reaches nothing
// the job keeps or reports.
class IssueBatchTest : public QObject {
    Q_OBJECT

    StoreBackends backends;
    QString keyFile;

    // A new job badges of rows employees in the store.
    bool makeJob(const StoreUrl &url, int rows)
    {
        const auto store = openStore(url);
        return store && store->createIssueJob(SiteJob(), EmployeeRows(rows)).ok();
    }

    // A batch of the job on the reader for the station, as a front end sets
    // it up: the job read from the store, the master key from its file.
    std::optional<BatchSetup> issueOn(CountingEmulator &reader, const StoreUrl &url, const QString &station, int count,
                                      std::unique_ptr<BatchLog> log = nullptr)
    {
        auto opened = OpenRecords(url, station);
        if (!opened.ok())
            return std::nullopt;
        StationRecords records = std::move(opened).value();
        const Result<IssueJobFiles> job = ReadIssueJob(records, QStringLiteral("badges"));
        if (!job.ok())
            return std::nullopt;
        const Result<LoadedMasterKey> master = LoadJobMasterKey(job.value(), keyFile);
        if (!master.ok())
            return std::nullopt;
        return BatchSetup{reader.path(),  PrepareIssue(job.value(), master.value(), {}),
                          count,          false,
                          std::move(log), std::move(records)};
    }

    // The job's batch at station-A on the reader, on a thread of its own,
    // laying the layer's cards: its summary; none when it could not be set
    // up or did not end in time.
    std::optional<BatchSummary> issueCards(CountingEmulator &reader, CardLayer &layer, const StoreUrl &url, int count,
                                           std::unique_ptr<BatchLog> log = nullptr)
    {
        std::optional<BatchSetup> setup = issueOn(reader, url, QStringLiteral("station-A"), count, std::move(log));
        if (!setup)
            return std::nullopt;
        return BatchThread(std::move(*setup), layer).wait();
    }

    static IssueJobStatus statusOf(const StoreUrl &url)
    {
        const auto store = openStore(url);
        return store ? store->issueJobStatus(QStringLiteral("badges")).valueOr({}) : IssueJobStatus{};
    }

private slots:
    void initTestCase()
    {
        backends.start();
        keyFile = backends.path(QStringLiteral("site.key"));
        QVERIFY(WriteMasterKeyFile(keyFile));
    }

    // Three rows on three cards from the factory: each card holds its row's
    // name, its sequence number, its UID and its balance as a value block,
    // key A of sectors 1-2 of its own, and the template everywhere else.
    void threeRowsOnThreeCards()
    {
        NEW_STORE_URL(backends, QStringLiteral("sqlite"), url);
        QVERIFY(makeJob(url, 3));
        CountingEmulator reader(CardNumbered(1));
        QVERIFY(StartedWithoutCard(reader));
        CardLayer layer(reader, {{CardNumbered(1)}, {CardNumbered(2)}, {CardNumbered(3)}});
        const std::optional<BatchSummary> summary = issueCards(reader, layer, url, 3);
        QVERIFY(summary);
        QCOMPARE(summary->stop, Stop::CountReached);
        QCOMPARE(summary->done, 3);

        const QList<BatchCard> cards = layer.reported();
        const QList<Card> held = layer.held();
        QCOMPARE(cards.size(), 3);
        for (int n = 0; n < 3; ++n) {
            const Record &record = cards[n].record;
            QCOMPARE(record.job, RecordJob::Issue);
            QCOMPARE(record.outcome, RecordOutcome::Success);
            QCOMPARE(record.issueRow, std::optional<int>(n));
            QCOMPARE(record.issueJob, QStringLiteral("badges"));
            QCOMPARE(record.masterKeyId, SiteJob().masterKeyId);
            // Sector 1: three data blocks and the trailer; sector 2: the
            // value block, the site's block and the trailer.
            QCOMPARE(record.counts->written, 7);
            QCOMPARE(BlocksOtherThan(held[n], ExpectedCard(NumberedUid(n + 1), Employees[n], n)), QList<int>());
        }
        QCOMPARE(statusOf(url).counts.issued, 3);
    }

    // Two stations, each a batch on a reader of its own in this process,
    // on one store: four cards take four rows, none twice, each card the
    // bytes of its own.
    void twoStationsTakeFourRows_data() { AddKindRows(); }
    void twoStationsTakeFourRows()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        QVERIFY(makeJob(url, 5));
        CountingEmulator readerA(CardNumbered(10));
        CountingEmulator readerB(CardNumbered(20));
        QVERIFY(StartedWithoutCard(readerA) && StartedWithoutCard(readerB));
        CardLayer layerA(readerA, {{CardNumbered(10)}, {CardNumbered(11)}});
        CardLayer layerB(readerB, {{CardNumbered(20)}, {CardNumbered(21)}});
        std::atomic<int> found{0};
        std::atomic<bool> metA{false};
        std::atomic<bool> metB{false};
        layerA.onCardFound = [&] { metA = metA || Meet(found); };
        layerB.onCardFound = [&] { metB = metB || Meet(found); };
        std::optional<BatchSetup> setupA = issueOn(readerA, url, QStringLiteral("station-A"), 2);
        std::optional<BatchSetup> setupB = issueOn(readerB, url, QStringLiteral("station-B"), 2);
        QVERIFY(setupA && setupB);
        BatchThread batchA(std::move(*setupA), layerA);
        BatchThread batchB(std::move(*setupB), layerB);
        const std::optional<BatchSummary> summaryA = batchA.wait();
        const std::optional<BatchSummary> summaryB = batchB.wait();
        QVERIFY(summaryA && summaryB);
        QVERIFY(metA && metB);
        QCOMPARE(summaryA->done + summaryB->done, 4);

        QSet<int> rows;
        for (const CardLayer *layer : {&layerA, &layerB}) {
            const QList<BatchCard> cards = layer->reported();
            const QList<Card> held = layer->held();
            QCOMPARE(cards.size(), 2);
            for (int n = 0; n < cards.size(); ++n) {
                const int row = cards[n].record.issueRow.value_or(-1);
                QVERIFY2(row >= 0 && row < 5 && !rows.contains(row), qPrintable(QString::number(row)));
                rows.insert(row);
                QCOMPARE(BlocksOtherThan(held[n], ExpectedCard(held[n].uid(), Employees[row], row)), QList<int>());
            }
        }
        const IssueJobStatus status = statusOf(url);
        QCOMPARE(status.counts.issued, 4);
        QCOMPARE(status.counts.queued, 1);
    }

    // The card leaves the field part way through its writes, or the reader
    // stops answering: the card keeps its row, and laid again (on a reader
    // that answers again) it gets the same row and ends issued.
    void aCardLeftPartWayGetsItsRowAgain_data()
    {
        QTest::addColumn<bool>("readerStops");
        QTest::newRow("the card taken away") << false;
        QTest::newRow("the reader stops answering") << true;
    }
    void aCardLeftPartWayGetsItsRowAgain()
    {
        QFETCH(bool, readerStops);
        NEW_STORE_URL(backends, QStringLiteral("sqlite"), url);
        QVERIFY(makeJob(url, 3));
        CountingEmulator reader(CardNumbered(1));
        QVERIFY(StartedWithoutCard(reader));
        // G, the card read whole (40 trailers, G, 12 reads, G), the search
        // of the sectors to write (2 trailers, G), then two writes.
        const auto partWay = [readerStops](CountingEmulator &laid) {
            const int request = laid.requests() + 1 + 54 + 3 + 2;
            if (readerStops)
                laid.faultsAfter(request, NoReplies());
            else
                laid.cardOutAfter(request);
        };
        CardLayer layer(reader, {{CardNumbered(1), partWay}, {CardNumbered(1), {}, true}});
        std::optional<BatchSummary> summary = issueCards(reader, layer, url, 1);
        QVERIFY(summary);
        if (readerStops) {
            QCOMPARE(summary->stop, Stop::ReaderLost);
            QCOMPARE(statusOf(url).counts.failed, 1);
            reader.server().setFaults({});
            summary = issueCards(reader, layer, url, 1);
            QVERIFY(summary);
        }
        QCOMPARE(summary->stop, Stop::CountReached);

        const QList<BatchCard> cards = layer.reported();
        QCOMPARE(cards.size(), 2);
        QVERIFY(cards[0].record.outcome != RecordOutcome::Success);
        QVERIFY(cards[0].record.counts->written >= 1);
        QCOMPARE(cards[1].record.outcome, RecordOutcome::Success);
        QCOMPARE(cards[0].record.issueRow, std::optional<int>(0));
        QCOMPARE(cards[1].record.issueRow, std::optional<int>(0));
        QVERIFY(cards[1].record.counts->written < 7);
        QCOMPARE(BlocksOtherThan(reader.server(), ExpectedCard(NumberedUid(1), Employees[0], 0)), QList<int>());
        const IssueJobStatus status = statusOf(url);
        QCOMPARE(status.counts.issued, 1);
        QCOMPARE(status.counts.queued, 2);
    }

    // A card that holds anything but what it had from the factory or this
    // job's bytes for it is refused, naming the first such block, and not one
    // block is written to it; its row goes back to the queue.
    void aCardWithDataIsRefused_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("said");
        QTest::newRow("a data block of another use")
            << 13 << QByteArray::fromHex("0102030405060708090A0B0C0D0E0F10")
            << "card C0DE0001 holds data: block 13 holds 0102030405060708090A0B0C0D0E0F10; not issued";
        QTest::newRow("a trailer of another general-purpose byte")
            << 23 << trailerBytes("FFFFFFFFFFFF", "FF0780").replace(9, 1, "\xAA")
            << "card C0DE0001 holds data: block 23 holds a sector trailer that is neither the transport trailer nor "
               "this job's for the card (access bytes FF0780, general-purpose byte AA; its keys are not shown)";
        QTest::newRow("a sector no key opens")
            << 51 << trailerBytes("A0A1A2A3A4A5")
            << "card C0DE0001 holds data: sector 12 opens with none of the keys tried (the transport key, the "
               "template's and the card's own); not issued";
        QTest::newRow("a sector of the job's, another card's key A")
            << 7 << trailerBytes(OwnKeyA(NumberedUid(2), 1).toHex().constData())
            << "card C0DE0001 holds data: sector 1 opens with none of the keys tried";
    }
    void aCardWithDataIsRefused()
    {
        QFETCH(int, block);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, said);
        NEW_STORE_URL(backends, QStringLiteral("sqlite"), url);
        QVERIFY(makeJob(url, 3));
        QByteArray image = Card(NumberedUid(1)).image();
        image.replace(block * 16, 16, bytes);
        const Card laid = cardFrom(image);
        CountingEmulator reader(laid);
        QVERIFY(StartedWithoutCard(reader));
        CardLayer layer(reader, {{laid}});
        const std::optional<BatchSummary> summary = issueCards(reader, layer, url, 1);
        QVERIFY(summary);
        QCOMPARE(summary->skipped, 1);
        QCOMPARE(layer.reported().size(), 1);
        const BatchCard card = layer.reported().first();
        QVERIFY(card.skip);
        QCOMPARE(card.skip->why, IssueSkip::Why::HoldsData);
        QCOMPARE(card.record.outcome, RecordOutcome::Skipped);
        QVERIFY2(card.record.reason.startsWith(said), qPrintable(card.record.reason));
        QCOMPARE(reader.writeRequests(), 0);
        QCOMPARE(reader.server().card().image(), image);
        QCOMPARE(statusOf(url).counts.queued, 3);
    }

    // A revoked card is refused, named as revoked, with nothing sent to it
    // but the card ID requests; the hot list holds it.
    void aRevokedCardIsRefused()
    {
        NEW_STORE_URL(backends, QStringLiteral("sqlite"), url);
        QVERIFY(makeJob(url, 3));
        {
            const auto store = openStore(url);
            QVERIFY(store);
            QVERIFY(store->revoke(Revocation{"C0DE0001", QDateTime::currentDateTimeUtc(), "lost", "station-B", "bob"})
                        .ok());
            const QString hotList = backends.path(QStringLiteral("hotlist.csv"));
            QVERIFY(WriteHotList(store->revocations().value(), hotList, ExportFormat::Csv).ok());
            QVERIFY(FileLines(hotList).value(1).startsWith("C0DE0001,"));
        }
        CountingEmulator reader(CardNumbered(1));
        QVERIFY(StartedWithoutCard(reader));
        CardLayer layer(reader, {{CardNumbered(1)}});
        const std::optional<BatchSummary> summary = issueCards(reader, layer, url, 1);
        QVERIFY(summary);
        QCOMPARE(layer.reported().size(), 1);
        const BatchCard card = layer.reported().first();
        QVERIFY(card.skip);
        QCOMPARE(card.skip->why, IssueSkip::Why::Revoked);
        QVERIFY2(card.record.reason.startsWith("card C0DE0001 was revoked on ")
                     && card.record.reason.endsWith("at station-B by bob: lost; skipped: a revoked card is never "
                                                    "issued"),
                 qPrintable(card.record.reason));
        for (const QByteArray &body : reader.requestBodies())
            QVERIFY2(body.startsWith('G') || body.startsWith('S') || body.startsWith('V'), body.constData());
        QCOMPARE(statusOf(url).counts.queued, 3);
    }

    // Once every row is issued, the next card laid ends the batch, saying so.
    void noRowLeftEndsTheBatch()
    {
        NEW_STORE_URL(backends, QStringLiteral("sqlite"), url);
        QVERIFY(makeJob(url, 1));
        CountingEmulator reader(CardNumbered(1));
        QVERIFY(StartedWithoutCard(reader));
        CardLayer layer(reader, {{CardNumbered(1)}, {CardNumbered(2)}, {CardNumbered(3)}});
        const std::optional<BatchSummary> summary = issueCards(reader, layer, url, 0);
        QVERIFY(summary);
        QCOMPARE(summary->stop, Stop::NoRowLeft);
        QCOMPARE(summary->done, 1);
        QCOMPARE(summary->stoppedAt->text(), QStringLiteral("C0DE0002"));
        QCOMPARE(layer.reported().size(), 2);
        QCOMPARE(layer.reported().last().skip->why, IssueSkip::Why::NoRowLeft);
    }

    // A master key file that others may read, or that holds another key
    // than the job was made with, is refused.
    void aMasterKeyFileIsChecked_data()
    {
        QTest::addColumn<int>("permissions");
        QTest::addColumn<QByteArray>("digits");
        QTest::addColumn<QString>("said");
        const int owner = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QTest::newRow("others may read it")
            << int(owner | QFileDevice::ReadOther) << MasterDigits << "others than its owner may read or change it";
        QTest::newRow("another key") << owner << QByteArray("00112233445566778899AABBCCDDEEFF")
                                     << "; job badges was made with master key " + SiteJob().masterKeyId;
    }
    void aMasterKeyFileIsChecked()
    {
        QFETCH(int, permissions);
        QFETCH(QByteArray, digits);
        QFETCH(QString, said);
        NEW_STORE_URL(backends, QStringLiteral("sqlite"), url);
        QVERIFY(makeJob(url, 1));
        auto opened = OpenRecords(url, QStringLiteral("station-A"));
        QVERIFY(opened.ok());
        StationRecords records = std::move(opened).value();
        const Result<IssueJobFiles> job = ReadIssueJob(records, QStringLiteral("badges"));
        QVERIFY(job.ok());
        const QString path = backends.path(QStringLiteral("other.key"));
        QFile::remove(path);
        QVERIFY(WriteFileBytes(path, digits) && QFile::setPermissions(path, QFileDevice::Permissions(permissions)));
        const Result<LoadedMasterKey> master = LoadJobMasterKey(job.value(), path);
        QVERIFY(!master.ok());
        QVERIFY2(master.message().contains(said), qPrintable(master.message()));
        QVERIFY(!master.message().contains(QString::fromLatin1(digits)));
    }

    // What the job keeps and reports holds the master key's id, never its
    // digits or its bytes: the log, the records and the store's files, the
    // report of each card, the manifest.
    void theMasterKeyReachesNothing()
    {
        NEW_STORE_URL(backends, QStringLiteral("sqlite"), url);
        QVERIFY(makeJob(url, 2));
        const QString folder = QFileInfo(url.path).absolutePath();
        const QString logPath = folder + QStringLiteral("/cards.jsonl");
        auto log = BatchLog::Open(logPath);
        QVERIFY(log.ok());
        QByteArray image = Card(NumberedUid(2)).image();
        image.replace(13 * 16, 16, QByteArray(16, '\x42'));
        CountingEmulator reader(CardNumbered(1));
        QVERIFY(StartedWithoutCard(reader));
        CardLayer layer(reader, {{CardNumbered(1)}, {cardFrom(image)}});
        const std::optional<BatchSummary> summary = issueCards(reader, layer, url, 0, std::move(log).value());
        QVERIFY(summary);
        QCOMPARE(summary->done, 1);
        QCOMPARE(summary->skipped, 1);
        QByteArray reported;
        for (const BatchCard &card : summary->cards)
            reported += QJsonDocument(RecordJson(card.record)).toJson() + card.record.reason.toUtf8();
        {
            const auto store = openStore(url);
            QVERIFY(store);
            const Result<IssueManifest> manifest = store->issueManifest(QStringLiteral("badges"));
            QVERIFY(manifest.ok());
            QVERIFY(WriteManifest(manifest.value(), SequenceFirst, folder + QStringLiteral("/manifest.csv"),
                                  ExportFormat::Csv)
                        .ok());
            const Result<QList<Record>> records = store->list({});
            QVERIFY(records.ok());
            for (const Record &record : records.value())
                reported += QJsonDocument(RecordJson(record)).toJson();
        }
        QVERIFY(reported.contains(SiteJob().masterKeyId.toUtf8()));
        const QByteArray key = QByteArray::fromHex(MasterDigits);
        const auto holdsTheKey = [&](const QByteArray &bytes) {
            return bytes.contains(key) || bytes.toUpper().contains(MasterDigits.left(12))
                || bytes.toUpper().contains(MasterDigits.mid(10, 12))
                || bytes.toUpper().contains(MasterDigits.right(12));
        };
        QVERIFY2(!holdsTheKey(reported), reported.constData());
        int files = 0;
        for (QDirIterator it(folder, QDir::Files); it.hasNext(); ++files) {
            const QString path = it.next();
            QVERIFY2(!holdsTheKey(FileBytes(path)), qPrintable(path));
        }
        QVERIFY(files >= 3);
    }
};

QTEST_GUILESS_MAIN(IssueBatchTest)
#include "tst_issue_batch.moc"
