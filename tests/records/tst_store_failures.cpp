#include "records/RecordStore.h"
#include "tests/records/StoreBackends.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <optional>
#include <thread>

using kavrel::records::BlockCounts;
using kavrel::records::ClaimOutcome;
using kavrel::records::Record;
using kavrel::records::RecordOutcome;
using kavrel::records::RecordStore;
using kavrel::records::StoreOptions;
using kavrel::records::StoreUrl;
using kavrel::records::TemplateSha256;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace {

Record draftAt(const QString &station, const QString &uid)
{
    Record draft;
    draft.uid = uid;
    draft.templateName = QStringLiteral("master.json");
    draft.templateSha256 = TemplateSha256("the master template's bytes");
    draft.station = station;
    draft.operatorName = QStringLiteral("alice");
    draft.startedAt = QDateTime::currentDateTimeUtc();
    return draft;
}

Record success(Record record)
{
    record.outcome = RecordOutcome::Success;
    record.endedAt = record.startedAt.addMSecs(1680);
    record.counts = BlockCounts{215, 0, 0, 0, 0};
    return record;
}

using namespace std::chrono_literals;

// Bounds short enough for a test to wait them out.
StoreOptions shortWaits()
{
    StoreOptions options;
    options.waits.connect = 1s;
    options.waits.statement = 1s;
    return options;
}

// A store whose waits the flag gives up.
Result<std::unique_ptr<RecordStore>> openStoppedBy(const StoreUrl &url, const std::atomic<bool> &stop)
{
    StoreOptions options;
    options.waits.stop = &stop;
    return RecordStore::Open(url, options);
}

// "records store URL: ..." with the cause after it.
void verifyStoreFailure(const Failure &failure, const StoreUrl &url, const QString &cause)
{
    QCOMPARE(failure.kind, FailureKind::Store);
    QVERIFY2(failure.message.startsWith("records store " + url.display() + ": "), qPrintable(failure.message));
    QVERIFY2(failure.message.contains(cause, Qt::CaseInsensitive), qPrintable(failure.message));
}

} // namespace

// A store that cannot be reached, written or read fails with its URL and the
// cause, and never leaves a caller waiting without end.
class StoreFailuresTest : public QObject {
    Q_OBJECT

    StoreBackends backends;

private slots:
    void initTestCase() { backends.start(); }

    void aStoreThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("cause");
        // Under a regular file no folder can be made.
        QTest::newRow("sqlite: folder under a file")
            << "sqlite:" + backends.path("plain-file/records.sqlite") << "cannot make the folder";
        QTest::newRow("sqlite: not a database") << "sqlite:" + backends.path("plain-file") << "not a database";
        QTest::newRow("postgresql: nothing listens") << "postgresql://kavrel@127.0.0.1:1/records"
                                                     << "port 1 failed: Connection refused";
        QTest::newRow("postgresql: no such database") << "postgresql"
                                                      << "does not exist";
    }
    void aStoreThatCannotBeOpened()
    {
        QFETCH(QString, url);
        QFETCH(QString, cause);
        QFile plain(backends.path("plain-file"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        QVERIFY(plain.write("card records are not kept in a text file\n") > 0);
        plain.close();
        if (url == "postgresql") {
            if (backends.skipped(url))
                QSKIP(qPrintable(backends.unavailable(url)));
            QVERIFY2(backends.unavailable(url).isEmpty(), qPrintable(backends.unavailable(url)));
            url = backends.server().url("no_such_database");
        }
        const Result<StoreUrl> parsed = StoreUrl::Parse(url);
        QVERIFY(parsed.ok());
        const Result<std::unique_ptr<RecordStore>> store = RecordStore::Open(parsed.value());
        QVERIFY(!store.ok());
        verifyStoreFailure(store.failure(), parsed.value(), cause);
    }

    void aSqliteFileLockedByAnotherProcess()
    {
        QString error;
        const StoreUrl url = backends.fresh("sqlite", error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        Result<std::unique_ptr<RecordStore>> opened = RecordStore::Open(url);
        QVERIFY2(opened.ok(), qPrintable(opened.message()));
        const auto store = std::move(opened).value();
        QVERIFY(store->insert(success(draftAt("station-A", "0D000001"))).ok());

        QProcess holder;
        holder.start(QStringLiteral(KAVREL_RECORDS_STATION), {"lock", url.path});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

        // Writers wait out the busy timeout and then say why; readers go on.
        QElapsedTimer waited;
        waited.start();
        const Result<ClaimOutcome> claim = store->claim(draftAt("station-B", "0D000002"), false);
        QVERIFY(!claim.ok());
        verifyStoreFailure(claim.failure(), url, "database is locked");
        QVERIFY2(claim.message().contains("another process has held the store's file for more than 5 s"),
                 qPrintable(claim.message()));
        QVERIFY2(waited.elapsed() < 60000, "the claim waited without end");
        const Result<QList<Record>> read = store->list({});
        QVERIFY2(read.ok(), qPrintable(read.message()));
        QCOMPARE(read.value().size(), 1);

        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        const Result<ClaimOutcome> after = store->claim(draftAt("station-B", "0D000002"), false);
        QVERIFY2(after.ok(), qPrintable(after.message()));
        QCOMPARE(after.value().status, ClaimOutcome::Status::Claimed);
    }

    // The calls after the one that found the server gone say so in our
    // words, without asking the driver (which would print its own warnings).
    void aPostgresqlServerStoppedBetweenCalls()
    {
        NEW_STORE_URL(backends, QStringLiteral("postgresql"), url);
        Result<std::unique_ptr<RecordStore>> opened = RecordStore::Open(url);
        QVERIFY2(opened.ok(), qPrintable(opened.message()));
        const auto store = std::move(opened).value();
        const Result<ClaimOutcome> claimed = store->claim(draftAt("station-A", "0D000001"), false);
        QVERIFY2(claimed.ok(), qPrintable(claimed.message()));

        const auto restart = qScopeGuard([this] { backends.server().start(); });
        backends.server().stop();
        const CapturedMessages messages;
        const Result<qint64> finished = store->finish(claimed.value().claim, success(draftAt("station-A", "0D000001")));
        QVERIFY(!finished.ok());
        verifyStoreFailure(finished.failure(), url, "cannot record card 0D000001: ");
        QVERIFY(!store->usable());
        const Result<ClaimOutcome> next = store->claim(draftAt("station-A", "0D000002"), false);
        QVERIFY(!next.ok());
        verifyStoreFailure(next.failure(), url, "cannot claim card 0D000002: the connection to the server was lost (");
        QVERIFY2(next.message().contains("check that it runs"), qPrintable(next.message()));
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.messages().join('\n')));
        const Result<std::unique_ptr<RecordStore>> reopened = RecordStore::Open(url);
        QVERIFY(!reopened.ok());
        verifyStoreFailure(reopened.failure(), url, "cannot open it: connection to server at \"127.0.0.1\"");

        QVERIFY2(backends.server().start(), qPrintable(backends.server().error()));
        Result<std::unique_ptr<RecordStore>> back = RecordStore::Open(url);
        QVERIFY2(back.ok(), qPrintable(back.message()));
        // The card whose record did not reach the store is still claimed by
        // this running process: another station must not write it.
        const Result<ClaimOutcome> held = back.value()->claim(draftAt("station-B", "0D000001"), false);
        QVERIFY2(held.ok(), qPrintable(held.message()));
        QCOMPARE(held.value().status, ClaimOutcome::Status::BeingIssued);
    }

    // A server that stops answering, before the connection or after it: the
    // call is given up at its bound, saying so; the store stays given up,
    // and lets go of its connection at once.
    void aFrozenServerIsGivenUpAtTheBound_data()
    {
        QTest::addColumn<bool>("openFirst");
        QTest::newRow("connect") << false;
        QTest::newRow("claim") << true;
    }
    void aFrozenServerIsGivenUpAtTheBound()
    {
        QFETCH(bool, openFirst);
        NEW_STORE_URL(backends, QStringLiteral("postgresql"), url);
        std::unique_ptr<RecordStore> store;
        if (openFirst) {
            Result<std::unique_ptr<RecordStore>> opened = RecordStore::Open(url, shortWaits());
            QVERIFY2(opened.ok(), qPrintable(opened.message()));
            store = std::move(opened).value();
        }
        const FrozenServer frozen(backends.server().pid());
        QVERIFY(frozen.frozen());
        QElapsedTimer waited;
        waited.start();
        const Failure failure = openFirst ? store->claim(draftAt("station-A", "0D000001"), false).failure()
                                          : RecordStore::Open(url, shortWaits()).failure();
        QVERIFY2(waited.elapsed() < 3000, qPrintable(QString::number(waited.elapsed())));
        verifyStoreFailure(failure, url, "the server did not answer within 1 s");
        if (!openFirst)
            return;
        QVERIFY(!store->usable());
        waited.restart();
        const Result<qint64> later = store->insert(success(draftAt("station-A", "0D000002")));
        QVERIFY(waited.elapsed() < 500);
        verifyStoreFailure(later.failure(), url, "cannot record card 0D000002: the server did not answer within 1 s");
        waited.restart();
        store.reset();
        QVERIFY(waited.elapsed() < 1000);
    }

    // The stop flag (Ctrl+C in the tool) ends a wait for a server that hangs
    // or for another connection's lock within a moment, as an interruption.
    void aStopEndsTheWait_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("frozen");
        QTest::newRow("postgresql: the server hangs") << "postgresql" << true;
        QTest::newRow("postgresql: a lock held elsewhere") << "postgresql" << false;
        QTest::newRow("sqlite: the file held elsewhere") << "sqlite" << false;
    }
    void aStopEndsTheWait()
    {
        QFETCH(QString, kind);
        QFETCH(bool, frozen);
        NEW_STORE_URL(backends, kind, url);
        std::atomic<bool> stop{false};
        Result<std::unique_ptr<RecordStore>> opened = openStoppedBy(url, stop);
        QVERIFY2(opened.ok(), qPrintable(opened.message()));
        const auto store = std::move(opened).value();
        std::optional<FrozenServer> hung;
        std::optional<HeldStore> held;
        if (frozen)
            hung.emplace(backends.server().pid());
        else
            held.emplace(url);
        QVERIFY(frozen ? hung->frozen() : held->error().isEmpty());

        std::thread ctrlC([&stop] {
            std::this_thread::sleep_for(300ms);
            stop.store(true);
        });
        QElapsedTimer waited;
        waited.start();
        const Result<ClaimOutcome> claim = store->claim(draftAt("station-A", "0D000001"), false);
        const qint64 ms = waited.elapsed();
        ctrlC.join();
        QVERIFY(!claim.ok());
        QCOMPARE(claim.kind(), FailureKind::Interrupted);
        QVERIFY2(claim.message().endsWith(": cannot claim card 0D000001: interrupted"), qPrintable(claim.message()));
        QVERIFY2(ms < 1300, qPrintable(QString::number(ms)));
    }

    // A call made once the flag is set still gets its answer from a store that
    // gives one, so an interrupted job's record is kept.
    void aStopLeavesAMomentForAStoreThatAnswers_data() { AddKindRows(); }
    void aStopLeavesAMomentForAStoreThatAnswers()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        const std::atomic<bool> stop{true};
        Result<std::unique_ptr<RecordStore>> opened = openStoppedBy(url, stop);
        QVERIFY2(opened.ok(), qPrintable(opened.message()));
        const Result<qint64> recorded = opened.value()->insert(success(draftAt("station-A", "0D000001")));
        QVERIFY2(recorded.ok(), qPrintable(recorded.message()));
    }

    // A listing longer than one part stops at the next part once the flag is
    // set, however quickly the store answers.
    void aListingGivesWayToTheStop_data() { AddKindRows(); }
    void aListingGivesWayToTheStop()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        std::atomic<bool> stop{false};
        Result<std::unique_ptr<RecordStore>> opened = openStoppedBy(url, stop);
        QVERIFY2(opened.ok(), qPrintable(opened.message()));
        const auto store = std::move(opened).value();
        QList<Record> many;
        for (int n = 0; n < 2500; ++n)
            many.append(success(draftAt("station-A", QStringLiteral("0D%1").arg(n, 6, 10, QLatin1Char('0')))));
        QVERIFY(store->insertMany(many).ok());
        int seen = 0;
        const auto read = store->forEach({}, [&](const Record &) {
            ++seen;
            stop.store(true);
        });
        QCOMPARE(read.kind(), FailureKind::Interrupted);
        QVERIFY2(read.message().endsWith(": cannot read the records: interrupted"), qPrintable(read.message()));
        QVERIFY2(seen < many.size(), qPrintable(QString::number(seen)));
    }
};

QTEST_GUILESS_MAIN(StoreFailuresTest)
#include "tst_store_failures.moc"
