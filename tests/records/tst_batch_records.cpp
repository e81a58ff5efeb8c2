#include "card/DumpFile.h"
#include "records/Record.h"
#include "records/RecordStore.h"
#include "tests/records/StoreBackends.h"
#include "tests/support/BatchProcess.h"
#include "tests/support/CliRunner.h"
#include "tests/support/EmulatedCard.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>

#include <csignal>

using kavrel::card::BlockCount;
using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::card::SectorCount;
using kavrel::records::RecordStore;
using kavrel::records::StoreUrl;
using kavrel::records::TemplateSha256;
using kavrel::sim::Card;
using kavrel::sim::DefaultSerialNumber;

namespace {

constexpr int TemplateDataBlocks = BlockCount - SectorCount - 1; // no trailers; block 0 is the maker's

QByteArray uidOf(int n)
{
    return QByteArray::number(0x0D000000 + n, 16).toUpper().rightJustified(8, '0');
}

// The records of the card, newest first, as the tool lists them.
QJsonArray recordsOf(const QString &store, const QByteArray &uid)
{
    const CliRun run = RunCli({"--json", "--records", store, "records", "list", "--uid", QString::fromLatin1(uid)});
    return run.json().value("records").toArray();
}

// A store URL nothing answers at: a port on 127.0.0.1 that was free a moment ago.
QString unreachableStore()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return QStringLiteral("postgresql://kavrel@127.0.0.1:%1/kavrel").arg(probe.serverPort());
}

// The two ends of a wait for a store that hangs, in the column "interrupt":
// its bound, or a SIGINT.
void addEndingRows()
{
    QTest::addColumn<bool>("interrupt");
    QTest::newRow("the bound") << false;
    QTest::newRow("SIGINT") << true;
}

// A second on, SIGINT to the process, as an operator's Ctrl+C; since then
// counts from the signal.
void interruptAfterASecond(qint64 pid, QElapsedTimer &since)
{
    QTest::qWait(1000);
    ::kill(pid_t(pid), SIGINT);
    since.start();
}

} // namespace

// The tool's jobs in the records store: what a restore and a dump record,
// two stations sharing one store, and a store that is gone at the start,
// between two cards or while a card is written.
class BatchRecordsTest : public QObject {
    Q_OBJECT

    StoreBackends backends;
    QByteArray templateImage;
    QString templateFile;

    QString fresh(const QString &kind)
    {
        QString error;
        const StoreUrl url = backends.fresh(kind, error);
        return error.isEmpty() ? url.display() : QString();
    }

private slots:
    void initTestCase()
    {
        backends.start();
        templateImage = patternedImage();
        templateFile = backends.path("template.json");
        QVERIFY(WriteDumpFile(templateFile, *CardImage::FromBytes(templateImage), DumpFormat::Json).ok());
    }

    // A restore records the template by name and SHA-256 with its counts; a
    // dump records the file it wrote; both name the reader.
    void aJobRecordsWhatItDid()
    {
        const QString store = fresh("sqlite");
        CountingEmulator emulator{Card(QByteArray::fromHex(uidOf(1)))};
        QVERIFY(emulator.started());
        const CliRun restored = RunCli({"--records", store, "--station", "bench-1", "--operator", "alice", "--port",
                                        emulator.path(), "restore", templateFile});
        QVERIFY2(restored.exitCode == 0, restored.err.constData());
        const QString dumpFile = backends.path("read-back.json");
        const CliRun dumped = RunCli({"--records", store, "--port", emulator.path(), "dump", dumpFile});
        QVERIFY2(dumped.exitCode == 0, dumped.err.constData());

        const QJsonArray records = recordsOf(store, uidOf(1));
        QCOMPARE(records.size(), 2);
        const QJsonObject dump = records[0].toObject();
        const QJsonObject restore = records[1].toObject();
        QCOMPARE(restore.value("job").toString(), QStringLiteral("restore"));
        QCOMPARE(restore.value("outcome").toString(), QStringLiteral("success"));
        QCOMPARE(restore.value("station").toString(), QStringLiteral("bench-1"));
        QCOMPARE(restore.value("operator").toString(), QStringLiteral("alice"));
        QCOMPARE(restore.value("template").toString(), templateFile);
        QFile bytes(templateFile);
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        QCOMPARE(restore.value("templateSha256").toString(), TemplateSha256(bytes.readAll()));
        QCOMPARE(restore.value("written").toInt(), TemplateDataBlocks);
        QCOMPARE(restore.value("mayBeWritten").toInt(), 0);
        QVERIFY(restore.value("exchanges").toInt() > TemplateDataBlocks);
        QCOMPARE(restore.value("readerSerial").toString(), QString::fromLatin1(DefaultSerialNumber));
        QCOMPARE(dump.value("job").toString(), QStringLiteral("dump"));
        QCOMPARE(dump.value("outcome").toString(), QStringLiteral("success"));
        QCOMPARE(dump.value("dumpFile").toString(), dumpFile);
        QVERIFY(dump.value("template").isNull());
    }

    // Two stations, each a reader and a batch, on one store: a card one
    // station issued is skipped by the other, which names it, and nothing is
    // written to it there.
    void twoStationsIssueEachCardOnce_data() { AddKindRows(); }
    void twoStationsIssueEachCardOnce()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        const QString store = url.display();
        CountingEmulator readerA{Card(QByteArray::fromHex(uidOf(10)))};
        CountingEmulator readerB{Card(QByteArray::fromHex(uidOf(10)))};
        QVERIFY(readerA.started() && readerB.started());
        readerB.server().setCardPresent(false);
        BatchProcess stationA({"--records", store, "--station", "station-A", "--port", readerA.path(), "batch",
                               "restore", "--count", "2", templateFile});
        BatchProcess stationB({"--records", store, "--station", "station-B", "--port", readerB.path(), "batch",
                               "restore", "--count", "1", templateFile});
        const QByteArray issued = stationA.nextLine();
        QVERIFY2(issued.startsWith(uidOf(10) + " done in "), issued.constData());

        // The same card on the other station.
        QVERIFY(stationB.waitingFor(1));
        readerB.server().putCard(Card(QByteArray::fromHex(uidOf(10))));
        const QByteArray skipped = stationB.nextLine();
        QVERIFY2(skipped.startsWith(uidOf(10) + " skipped: card " + uidOf(10) + " was issued at station-A on "),
                 skipped.constData());
        QVERIFY2(skipped.endsWith("; skipped (--repeat issues it again)"), skipped.constData());
        QCOMPARE(DataBlocksLike(readerB.server(), templateImage), 0);
        readerB.server().setCardPresent(false);
        QVERIFY(stationB.waitingFor(2));
        readerB.server().putCard(Card(QByteArray::fromHex(uidOf(11))));
        QVERIFY(stationB.nextLine().startsWith(uidOf(11) + " done in "));
        QCOMPARE(stationB.nextLine(), QByteArray("batch: done 1, failed 0, skipped 1"));
        QCOMPARE(stationB.finish().exitCode, 0);

        // And the card station B issued, on station A.
        readerA.server().setCardPresent(false);
        QVERIFY(stationA.waitingFor(2));
        readerA.server().putCard(Card(QByteArray::fromHex(uidOf(11))));
        QVERIFY(stationA.nextLine().startsWith(uidOf(11) + " skipped: card " + uidOf(11) + " was issued at station-B"));
        QCOMPARE(DataBlocksLike(readerA.server(), templateImage), 0);
        readerA.server().setCardPresent(false);
        QVERIFY(stationA.waitingFor(3));
        readerA.server().putCard(Card(QByteArray::fromHex(uidOf(12))));
        QVERIFY(stationA.nextLine().startsWith(uidOf(12) + " done in "));
        QCOMPARE(stationA.nextLine(), QByteArray("batch: done 2, failed 0, skipped 1"));
        QCOMPARE(stationA.finish().exitCode, 0);

        const QJsonArray first = recordsOf(store, uidOf(10));
        QCOMPARE(first.size(), 2);
        QCOMPARE(first[0].toObject().value("outcome").toString(), QStringLiteral("skipped"));
        QCOMPARE(first[0].toObject().value("station").toString(), QStringLiteral("station-B"));
        QCOMPARE(first[0].toObject().value("refersTo").toInt(), first[1].toObject().value("id").toInt());
        QCOMPARE(first[1].toObject().value("outcome").toString(), QStringLiteral("success"));
        QCOMPARE(first[1].toObject().value("station").toString(), QStringLiteral("station-A"));
    }

    // A store nothing answers at: every job that records refuses to begin,
    // naming the store, and sends nothing to the reader.
    void aStoreGoneAtTheStart_data()
    {
        QTest::addColumn<QStringList>("job");
        QTest::newRow("restore") << QStringList{"restore", "TEMPLATE"};
        QTest::newRow("dump") << QStringList{"dump", "DUMP"};
        QTest::newRow("batch restore") << QStringList{"batch", "restore", "TEMPLATE"};
        QTest::newRow("batch dump") << QStringList{"batch", "dump", "--dir", "DIR"};
    }
    void aStoreGoneAtTheStart()
    {
        QFETCH(QStringList, job);
        job.replaceInStrings("TEMPLATE", templateFile);
        job.replaceInStrings("DUMP", backends.path("never.json"));
        job.replaceInStrings("DIR", backends.path(""));
        CountingEmulator emulator{Card(QByteArray::fromHex(uidOf(20)))};
        QVERIFY(emulator.started());
        const QString store = unreachableStore();
        const CliRun run = RunCli(QStringList{"--records", store, "--port", emulator.path()} + job);
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(run.err.contains(("records store " + store).toUtf8()), run.err.constData());
        QCOMPARE(emulator.requests(), 0);
        QVERIFY(!QFile::exists(backends.path("never.json")));
    }

    // The server stops between two cards: the batch stops before it writes
    // the next card, and says how many were done and recorded.
    void aStoreGoneBetweenCards()
    {
        NEW_STORE_URL(backends, "postgresql", url);
        CountingEmulator emulator{Card(QByteArray::fromHex(uidOf(30)))};
        QVERIFY(emulator.started());
        BatchProcess batch(
            {"--records", url.display(), "--port", emulator.path(), "batch", "restore", "--count", "2", templateFile});
        QVERIFY(batch.nextLine().startsWith(uidOf(30) + " done in "));
        emulator.server().setCardPresent(false);
        QVERIFY(batch.waitingFor(2));
        const auto restart = qScopeGuard([this] { backends.server().start(); });
        backends.server().stop();
        const int before = emulator.requests();
        emulator.server().putCard(Card(QByteArray::fromHex(uidOf(31))));
        const QByteArray summary = batch.nextLine();
        QVERIFY2(
            summary.startsWith("batch: done 1, failed 0, skipped 0; stopped: records store " + url.display().toUtf8()),
            summary.constData());
        const CliRun run = batch.finish();
        QVERIFY(backends.server().start());
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(run.err.contains("batch stopped before card " + uidOf(31) + " was written: records store "
                                  + url.display().toUtf8()),
                 run.err.constData());
        QVERIFY2(run.err.contains("; 1 card done, 1 record in the store"), run.err.constData());
        QVERIFY2(!run.err.contains("QSqlQuery") && !run.err.contains("gave no reason"), run.err.constData());
        // The G that found the card, and nothing after it.
        QCOMPARE(emulator.requests(), before + 1);
        QCOMPARE(DataBlocksLike(emulator.server(), templateImage), 0);
    }

    // The server stops while the second card is written: that card is
    // reported and logged as it went, and since the store can take nothing
    // more the batch ends at once, saying so in its own words and naming the
    // card that is not in the store.
    void aStoreGoneDuringACard()
    {
        NEW_STORE_URL(backends, "postgresql", url);
        CountingEmulator emulator{Card(QByteArray::fromHex(uidOf(40)))};
        QVERIFY(emulator.started());
        const QString log = backends.path("during.jsonl");
        BatchProcess batch({"--records", url.display(), "--port", emulator.path(), "batch", "restore", "--count", "3",
                            "--log", log, templateFile});
        QVERIFY(batch.nextLine().startsWith(uidOf(40) + " done in "));
        emulator.server().setCardPresent(false);
        QVERIFY(batch.waitingFor(2));
        emulator.server().setFaults(DelayedReplies(3));
        const int before = emulator.requests();
        emulator.server().putCard(Card(QByteArray::fromHex(uidOf(41))));
        QTRY_VERIFY_WITH_TIMEOUT(emulator.requests() > before + 60, BatchProcess::WaitMs);
        const auto restart = qScopeGuard([this] { backends.server().start(); });
        backends.server().stop();
        const QByteArray line = batch.nextLine();
        QVERIFY2(line.startsWith(uidOf(41) + " done in "), line.constData());
        const CliRun run = batch.finish();
        QVERIFY(backends.server().start());
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(run.out.startsWith("batch: done 2, failed 0, skipped 0; stopped: records store "
                                    + url.display().toUtf8() + ": cannot record card " + uidOf(41) + ": "),
                 run.out.constData());
        QVERIFY2(run.err.contains("card " + uidOf(41) + ": not in the records store: records store "
                                  + url.display().toUtf8() + ": cannot record card " + uidOf(41) + ": "),
                 run.err.constData());
        QVERIFY2(run.err.trimmed().endsWith("not in the records store " + url.display().toUtf8() + ": card " + uidOf(41)
                                            + " (see --log)"),
                 run.err.constData());
        QVERIFY2(!run.err.contains("QSqlQuery") && !run.err.contains("gave no reason"), run.err.constData());
        // It did not wait for a third card.
        QCOMPARE(run.err.count("waiting for a card"), 2);
        QFile logged(log);
        QVERIFY(logged.open(QIODevice::ReadOnly));
        QCOMPARE(logged.readAll().count("\"outcome\":\"done\""), 2);
        QCOMPARE(DataBlocksLike(emulator.server(), templateImage), TemplateDataBlocks);
        QCOMPARE(recordsOf(url.display(), uidOf(40)).size(), 1);
        QCOMPARE(recordsOf(url.display(), uidOf(41)).size(), 0);
    }

    // The server hangs while a card is written: the card is reported and
    // logged as soon as it is done, and the batch gives the store up at its
    // bound (30 s), or within a second of SIGINT, naming the card that is not
    // in the store.
    void aStalledStoreDuringACard_data() { addEndingRows(); }
    void aStalledStoreDuringACard()
    {
        QFETCH(bool, interrupt);
        NEW_STORE_URL(backends, "postgresql", url);
        const QByteArray uid = uidOf(interrupt ? 51 : 50);
        CountingEmulator emulator{Card(QByteArray::fromHex(uid))};
        QVERIFY(emulator.started());
        emulator.server().setFaults(DelayedReplies(3));
        const QString log = backends.path(QStringLiteral("stalled-%1.jsonl").arg(interrupt));
        BatchProcess batch({"--records", url.display(), "--port", emulator.path(), "batch", "restore", "--count", "2",
                            "--log", log, templateFile});
        QTRY_VERIFY_WITH_TIMEOUT(emulator.requests() > 60, BatchProcess::WaitMs);
        const FrozenServer frozen(backends.server().pid());
        QVERIFY(frozen.frozen());
        const QByteArray line = batch.nextLine();
        QVERIFY2(line.startsWith(uid + " done in "), line.constData());
        QElapsedTimer waited;
        waited.start();
        QFile logged(log);
        QVERIFY(logged.open(QIODevice::ReadOnly));
        const QByteArray record = logged.readAll();
        QVERIFY2(record.contains(uid) && record.contains("\"outcome\":\"done\""), record.constData());
        if (interrupt)
            interruptAfterASecond(batch.pid(), waited);
        const CliRun run = batch.finish(60000);
        const qint64 ms = waited.elapsed();
        QVERIFY2(ms < (interrupt ? 1000 : 35000), qPrintable(QString::number(ms)));
        QCOMPARE(run.exitCode, 4);
        const QByteArray cause = interrupt ? "interrupted" : "the server did not answer within 30 s";
        QVERIFY2(run.err.contains("card " + uid + ": not in the records store: records store " + url.display().toUtf8()
                                  + ": cannot record card " + uid + ": " + cause),
                 run.err.constData());
        QVERIFY2(run.err.trimmed().endsWith("not in the records store " + url.display().toUtf8() + ": card " + uid
                                            + " (see --log)"),
                 run.err.constData());
        QVERIFY2(!run.err.contains("QSql"), run.err.constData());
    }

    // Another connection holds the store while the batch claims a card: a
    // SIGINT ends the wait within a second as an interruption, not as a
    // store error, and the card is not written.
    void aHeldStoreGivesWayToCtrlC_data() { AddKindRows(); }
    void aHeldStoreGivesWayToCtrlC()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        QVERIFY2(RecordStore::Open(url).ok(), "the store's tables are not made");
        const HeldStore held(url);
        QVERIFY2(held.error().isEmpty(), qPrintable(held.error()));
        CountingEmulator emulator{Card(QByteArray::fromHex(uidOf(60)))};
        QVERIFY(emulator.started());
        BatchProcess batch(
            {"--records", url.display(), "--port", emulator.path(), "batch", "restore", "--count", "1", templateFile});
        QVERIFY(batch.waitingFor(1));
        // The G that finds the card, then the claim waits.
        QTRY_VERIFY_WITH_TIMEOUT(emulator.requests() > 0, BatchProcess::WaitMs);
        QElapsedTimer waited;
        interruptAfterASecond(batch.pid(), waited);
        const CliRun run = batch.finish();
        QVERIFY2(waited.elapsed() < 1000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("batch: done 0, failed 0, skipped 0; stopped: interrupted\n"));
        QVERIFY2(!run.err.contains("records store"), run.err.constData());
        QCOMPARE(DataBlocksLike(emulator.server(), templateImage), 0);
    }

    // A store that hangs at the start: the tool's reading of it ends at the
    // connect bound, or within a second of SIGINT, and exits cleanly either way.
    void aStalledStoreAtTheStart_data() { addEndingRows(); }
    void aStalledStoreAtTheStart()
    {
        QFETCH(bool, interrupt);
        NEW_STORE_URL(backends, "postgresql", url);
        QVERIFY2(RecordStore::Open(url).ok(), "the store's tables are not made");
        const FrozenServer frozen(backends.server().pid());
        QVERIFY(frozen.frozen());
        QProcess list;
        StartCli(list, {"--records", url.display(), "records", "list"});
        QVERIFY(list.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        if (interrupt)
            interruptAfterASecond(list.processId(), waited);
        const CliRun run = FinishCli(list, 30000);
        QVERIFY2(waited.elapsed() < (interrupt ? 1000 : 7000), qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(run.exitCode, interrupt ? 1 : 4);
        QVERIFY2(run.err.contains("records store " + url.display().toUtf8() + ": cannot open it: "),
                 run.err.constData());
        if (interrupt)
            QVERIFY2(run.err.trimmed().endsWith(": cannot open it: interrupted"), run.err.constData());
    }
};

QTEST_GUILESS_MAIN(BatchRecordsTest)
#include "tst_batch_records.moc"
