#include "records/RecordStore.h"
#include "tests/records/StoreBackends.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

using kavrel::records::BlockCounts;
using kavrel::records::ClaimOutcome;
using kavrel::records::Record;
using kavrel::records::RecordOutcome;
using kavrel::records::RecordStore;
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

    void aPostgresqlServerStoppedBetweenCalls()
    {
        NEW_STORE_URL(backends, QStringLiteral("postgresql"), url);
        Result<std::unique_ptr<RecordStore>> opened = RecordStore::Open(url);
        QVERIFY2(opened.ok(), qPrintable(opened.message()));
        const auto store = std::move(opened).value();
        const Result<ClaimOutcome> claimed = store->claim(draftAt("station-A", "0D000001"), false);
        QVERIFY2(claimed.ok(), qPrintable(claimed.message()));

        backends.server().stop();
        const Result<qint64> finished = store->finish(claimed.value().claim, success(draftAt("station-A", "0D000001")));
        QVERIFY(!finished.ok());
        verifyStoreFailure(finished.failure(), url, "cannot record card 0D000001: ");
        const Result<ClaimOutcome> next = store->claim(draftAt("station-A", "0D000002"), false);
        QVERIFY(!next.ok());
        verifyStoreFailure(next.failure(), url, "cannot claim card 0D000002: ");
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
};

QTEST_GUILESS_MAIN(StoreFailuresTest)
#include "tst_store_failures.moc"
