#include "card/DumpFile.h"
#include "records/Record.h"
#include "records/RecordStore.h"
#include "station/DumpJob.h"
#include "station/RestoreJob.h"
#include "tests/station/BatchOnThread.h"
#include "tests/support/FileLines.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::records::Record;
using kavrel::records::RecordFilter;
using kavrel::records::RecordOutcome;
using kavrel::records::RecordStore;
using kavrel::records::StoreUrl;
using kavrel::result::Check;
using kavrel::sim::Card;
using kavrel::sim::DefaultUid;
using kavrel::station::CardJobObserver;
using kavrel::station::DumpObserver;
using kavrel::station::DumpReport;
using kavrel::station::DumpSetup;
using kavrel::station::DumpTo;
using kavrel::station::DumpVerdict;
using kavrel::station::RestoreReport;
using kavrel::station::RestoreSetup;
using kavrel::station::RestoreVerdict;
using kavrel::station::RunDumpJob;
using kavrel::station::RunRestoreJob;

Q_DECLARE_METATYPE(DumpTo)
Q_DECLARE_METATYPE(DumpVerdict)
Q_DECLARE_METATYPE(RestoreVerdict)

namespace {

// Takes the dump as a front end that shows it would.
class DumpTaker : public DumpObserver {
public:
    Check deliver(const CardImage &image) override
    {
        delivered.append(image);
        return {};
    }
    QList<CardImage> delivered;
};

} // namespace

// The restore and the dump of the card in the field as jobs of station/:
// their verdicts, what a stop leaves, and the record each job keeps.
class StationCardJobsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    int stores = 0;

    StoreUrl newStore()
    {
        return StoreUrl::Parse(QStringLiteral("sqlite:")
                               + dir.filePath(QStringLiteral("store-%1.sqlite").arg(++stores)))
            .value();
    }

    // The one record the store holds.
    std::optional<Record> onlyRecord(const StoreUrl &url)
    {
        auto store = RecordStore::OpenExisting(url);
        if (!store.ok())
            return std::nullopt;
        const auto listed = store.value()->list(RecordFilter{});
        if (!listed.ok() || listed.value().size() != 1)
            return std::nullopt;
        return listed.value().first();
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // A reader that stalls: a write whose reply comes too late may have been
    // written, which its read-back settles; a reader that stops answering
    // stops the restore, and its record says so. Requests: S and G that take
    // up the card, 40 trailer reads and the card check after them, then the
    // writes, a card check after each sector's: the fifth write, block 6, is
    // request 49.
    void aRestoreWithAStall_data()
    {
        QTest::addColumn<bool>("forGood");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<RestoreVerdict>("verdict");
        QTest::addColumn<RecordOutcome>("outcome");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a late reply") << false << false << RestoreVerdict::Failed << RecordOutcome::Failed
                                      << "block 6: ";
        QTest::newRow("a late reply, read back")
            << false << true << RestoreVerdict::Done << RecordOutcome::Success << "";
        QTest::newRow("no more replies") << true << false << RestoreVerdict::Stopped << RecordOutcome::Incomplete
                                         << "stopped: ";
    }
    void aRestoreWithAStall()
    {
        QFETCH(bool, forGood);
        QFETCH(bool, verify);
        QFETCH(RestoreVerdict, verdict);
        QFETCH(RecordOutcome, outcome);
        QFETCH(QString, reason);
        CountingEmulator reader{Card(DefaultUid)};
        QVERIFY(reader.started());
        if (forGood) {
            reader.faultsAfter(48, NoReplies());
        } else {
            reader.faultsAfter(48, DelayedReplies(450));
            reader.faultsAfter(49, {});
        }
        const StoreUrl url = newStore();
        auto records = OpenRecords(url, QStringLiteral("station-1"));
        QVERIFY2(records.ok(), qPrintable(records.message()));
        CardJobObserver observer;
        QElapsedTimer took;
        took.start();
        const RestoreReport report = RunRestoreJob(
            RestoreSetup{reader.path(), PatternedTemplate(), verify, std::move(records).value()}, {}, observer);
        QVERIFY(took.elapsed() < 20000);
        QVERIFY2(!report.notStarted, qPrintable(report.notStarted ? report.notStarted->message : QString()));
        QCOMPARE(report.uid, kavrel::card::Uid::FromHex(DefaultUid.toHex()));
        QCOMPARE(report.verdict, verdict);
        QCOMPARE(report.result.stopped.has_value(), forGood);
        QCOMPARE(report.tally.mayBeWritten, verify ? 0 : 1);
        QCOMPARE(report.tally.written + report.tally.mayBeWritten + report.tally.failed + report.tally.notTried,
                 TemplateDataBlocks);
        QVERIFY(!report.notRecorded);
        const std::optional<Record> record = onlyRecord(url);
        QVERIFY(record);
        QCOMPARE(record->outcome, outcome);
        QCOMPARE(record->uid, QString::fromLatin1(DefaultUid.toHex().toUpper()));
        QVERIFY2(reason.isEmpty() ? record->reason.isEmpty() : record->reason.startsWith(reason),
                 qPrintable(record->reason));
        QCOMPARE(record->counts->notTried, report.tally.notTried);
    }

    // Where the dump goes, and what a stop leaves: what was read before a
    // stop goes beside the file or the free name, to .partial, and never in
    // its place; a stop before anything was read leaves nothing; the front
    // end that takes the dump gets it only whole. Requests: S, G, then 40
    // trailer reads.
    void whereADumpGoes_data()
    {
        QTest::addColumn<DumpTo>("to");
        QTest::addColumn<int>("cardOutAfter");
        QTest::addColumn<DumpVerdict>("verdict");
        QTest::addColumn<QString>("written");
        QTest::newRow("a file") << DumpTo::File << -1 << DumpVerdict::Done << "card.json";
        QTest::newRow("a file, stopped") << DumpTo::File << 20 << DumpVerdict::Stopped << "card.json.partial";
        QTest::newRow("a file, stopped before a read") << DumpTo::File << 2 << DumpVerdict::Stopped << "";
        QTest::newRow("a free name") << DumpTo::FreeName << -1 << DumpVerdict::Done << "hf-mf-01020304-dump.json";
        QTest::newRow("a free name, stopped")
            << DumpTo::FreeName << 20 << DumpVerdict::Stopped << "hf-mf-01020304-dump.json.partial";
        QTest::newRow("the front end") << DumpTo::Observer << -1 << DumpVerdict::Done << "";
        QTest::newRow("the front end, stopped") << DumpTo::Observer << 20 << DumpVerdict::Stopped << "";
    }
    void whereADumpGoes()
    {
        QFETCH(DumpTo, to);
        QFETCH(int, cardOutAfter);
        QFETCH(DumpVerdict, verdict);
        QFETCH(QString, written);
        const QDir folder(dir.filePath(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(folder.mkpath("."));
        const QString file = folder.filePath("card.json");
        QVERIFY(WriteFileBytes(file, "kept"));
        CountingEmulator reader(Card(QByteArray::fromHex("01020304")));
        QVERIFY(reader.started());
        if (cardOutAfter > 0)
            reader.cardOutAfter(cardOutAfter);
        const StoreUrl url = newStore();
        auto records = OpenRecords(url, QStringLiteral("station-1"));
        QVERIFY2(records.ok(), qPrintable(records.message()));
        DumpTaker taker;
        const DumpReport report = RunDumpJob(DumpSetup{reader.path(),
                                                       {KeyOf("FFFFFFFFFFFF")},
                                                       to,
                                                       file,
                                                       folder.path(),
                                                       "json",
                                                       DumpFormat::Json,
                                                       std::move(records).value()},
                                             {}, taker);
        QVERIFY(!report.notStarted);
        QCOMPARE(report.uid, kavrel::card::Uid::FromHex("01020304"));
        QCOMPARE(report.verdict, verdict);
        QVERIFY(!report.notSaved);
        const QString writtenPath = written.isEmpty() ? QString() : folder.filePath(written);
        QCOMPARE(report.written, writtenPath);
        QCOMPARE(taker.delivered.size(), to == DumpTo::Observer && verdict == DumpVerdict::Done ? 1 : 0);
        // The file named is replaced only by a whole dump.
        if (to != DumpTo::File || verdict != DumpVerdict::Done)
            QCOMPARE(FileBytes(file), QByteArray("kept"));
        // No other file is left: a free name taken for a dump that stopped is given back.
        QStringList expected{"card.json"};
        if (!written.isEmpty() && written != "card.json")
            expected << written;
        expected.sort();
        QCOMPARE(folder.entryList(QDir::Files, QDir::Name), expected);
        const std::optional<Record> record = onlyRecord(url);
        QVERIFY(record);
        QCOMPARE(record->dumpFile, writtenPath);
        QCOMPARE(record->outcome, verdict == DumpVerdict::Done ? RecordOutcome::Success : RecordOutcome::Incomplete);
    }
};

QTEST_GUILESS_MAIN(StationCardJobsTest)
#include "tst_station_card_jobs.moc"
