#include "records/StoreThread.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using kavrel::records::StoreConnection;
using kavrel::records::StoreThread;
using kavrel::records::StoreUrl;
using kavrel::records::StoreWaits;
using kavrel::result::Check;
using kavrel::result::FailureKind;

using namespace std::chrono_literals;

// The bounded call on its own, with work that holds the thread for longer
// than the caller waits.
class StoreThreadTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    StoreUrl store() const { return StoreUrl::Parse("sqlite:" + dir.filePath("records.sqlite")).value(); }

private slots:
    // The caller gets its failure at the bound, or a moment after the stop
    // flag, while the work still runs; later calls fail at once with the same
    // cause, and the thread is left to end its work on its own.
    void aCallOutlastingItsWaitIsGivenUp_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("cause");
        QTest::newRow("the bound")
            << false << int(FailureKind::Store)
            << "its file gave no answer within 0.3 s; check the disk or the network file system it is on";
        QTest::newRow("the stop flag") << true << int(FailureKind::Interrupted) << "interrupted";
    }
    void aCallOutlastingItsWaitIsGivenUp()
    {
        QFETCH(bool, stopped);
        QFETCH(int, kind);
        QFETCH(QString, cause);
        const std::atomic<bool> stop{stopped};
        StoreWaits waits;
        waits.statement = stopped ? 30s : 300ms;
        waits.stop = &stop;
        auto thread = std::make_unique<StoreThread>(store(), waits);
        QVERIFY2(thread->open().ok(), "the store did not open");
        auto ended = std::make_shared<std::atomic<bool>>(false);
        QElapsedTimer waited;
        waited.start();
        const Check held = thread->call<void>(QStringLiteral("cannot hold it"), [ended](StoreConnection &) {
            std::this_thread::sleep_for(2s);
            ended->store(true);
            return Check();
        });
        QVERIFY2(waited.elapsed() < 1000, qPrintable(QString::number(waited.elapsed())));
        QVERIFY(!ended->load());
        QCOMPARE(int(held.kind()), kind);
        QCOMPARE(held.message(), "records store " + store().display() + ": cannot hold it: " + cause);
        QVERIFY(!thread->usable());

        waited.restart();
        const Check later
            = thread->call<void>(QStringLiteral("cannot use it"), [](StoreConnection &) { return Check(); });
        QCOMPARE(later.message(), "records store " + store().display() + ": cannot use it: " + cause);
        thread.reset();
        QVERIFY2(waited.elapsed() < 1000, qPrintable(QString::number(waited.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(ended->load(), 10000);
    }
};

QTEST_GUILESS_MAIN(StoreThreadTest)
#include "tst_store_thread.moc"
