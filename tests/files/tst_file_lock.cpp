#include "files/FileLock.h"

#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <future>

using kavrel::files::FileLock;
using kavrel::result::FailureKind;
using kavrel::result::Result;

Q_DECLARE_METATYPE(FileLock::Among)

// One writer at a time for a file that several jobs add to: a job of this
// process waits for another's, a lock file another program holds is waited
// for and named, and a stop flag or the bound ends every wait.
class FileLockTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    static void addAmongRows()
    {
        QTest::addColumn<FileLock::Among>("among");
        QTest::newRow("among threads") << FileLock::Among::Threads;
        QTest::newRow("among processes") << FileLock::Among::Processes;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Another thread's Take waits until the holder lets go, and its lock
    // file is gone once the last one has.
    void aJobWaitsForAnotherJobsHold_data() { addAmongRows(); }
    void aJobWaitsForAnotherJobsHold()
    {
        QFETCH(FileLock::Among, among);
        const QString path = dir.filePath(QStringLiteral("units-%1.xml").arg(int(among)));
        std::optional<Result<FileLock>> first(FileLock::Take(path, "the report", among));
        QVERIFY(first->ok());
        std::atomic<bool> released{false};
        // Spelt otherwise, the path names the same file.
        const QString sameFile = dir.path() + QStringLiteral("/./units-%1.xml").arg(int(among));
        std::future<bool> second = std::async(std::launch::async, [&] {
            const Result<FileLock> taken = FileLock::Take(sameFile, "the report", among);
            return taken.ok() && released.load();
        });
        QCOMPARE(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        released = true;
        first.reset();
        QCOMPARE(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        QVERIFY(second.get());
        QVERIFY(!QFile::exists(path + ".lock"));
    }

    // A lock file that another program holds ends the wait at its bound,
    // naming the file and the lock file; a lock among threads does not
    // look at it.
    void aLockFileHeldElsewhereIsWaitedForAndNamed_data() { addAmongRows(); }
    void aLockFileHeldElsewhereIsWaitedForAndNamed()
    {
        QFETCH(FileLock::Among, among);
        const QString path = dir.filePath(QStringLiteral("held-%1.xml").arg(int(among)));
        QLockFile elsewhere(path + ".lock");
        QVERIFY(elsewhere.tryLock());
        const Result<FileLock> taken = FileLock::Take(path, "the report", among, nullptr, 200);
        if (among == FileLock::Among::Threads) {
            QVERIFY(taken.ok());
            return;
        }
        QVERIFY(taken.failedWith(FailureKind::File));
        QVERIFY2(taken.message().startsWith(path + ": the report has been held by "), qPrintable(taken.message()));
        QVERIFY2(taken.message().contains("its lock file " + path + ".lock) for more than 0.2 s; it is left as it was"),
                 qPrintable(taken.message()));
    }

    // A lock file that cannot be made at all ends the wait at once, with
    // the system's reason.
    void aLockFileThatCannotBeMadeSaysWhy()
    {
        const QString path = dir.filePath("missing/units.xml");
        std::future<Result<FileLock>> taking = std::async(std::launch::async, [&] {
            return FileLock::Take(path, "the report", FileLock::Among::Processes, nullptr, 600000);
        });
        QCOMPARE(taking.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const Result<FileLock> taken = taking.get();
        QVERIFY(taken.failedWith(FailureKind::File));
        QCOMPARE(taken.message(),
                 path + ": cannot be written: its lock file " + path
                     + ".lock cannot be made: No such file or directory; the report is left as it was");
    }

    // The stop flag ends a wait long before its bound.
    void theStopFlagEndsTheWait_data() { addAmongRows(); }
    void theStopFlagEndsTheWait()
    {
        QFETCH(FileLock::Among, among);
        const QString path = dir.filePath(QStringLiteral("stopped-%1.xml").arg(int(among)));
        const Result<FileLock> holder = FileLock::Take(path, "the report", among);
        QVERIFY(holder.ok());
        std::atomic<bool> stop{false};
        std::future<Result<FileLock>> waiting
            = std::async(std::launch::async, [&] { return FileLock::Take(path, "the report", among, &stop, 600000); });
        QThread::msleep(50);
        stop = true;
        QCOMPARE(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const Result<FileLock> taken = waiting.get();
        QVERIFY(taken.failedWith(FailureKind::Interrupted));
        QVERIFY2(taken.message().startsWith(path + ": interrupted while the report was held by another job"),
                 qPrintable(taken.message()));
    }
};

QTEST_GUILESS_MAIN(FileLockTest)
#include "tst_file_lock.moc"
