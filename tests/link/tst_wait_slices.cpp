#include "link/WaitSlices.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTest>

using kavrel::link::AwaitBytesShortly;
using kavrel::link::NextSliceMs;
using kavrel::link::ShortReadMs;
using kavrel::link::WaitSlice;

// The waits' one rule for slices and for the short read.
class WaitSlicesTest : public QObject {
    Q_OBJECT

private slots:
    // A slice never outlasts the deadline, nor is it 0 ms, which would make
    // a wait loop spin; a wait without a deadline gets whole slices.
    void slicesEndWithTheDeadline_data()
    {
        QTest::addColumn<qint64>("leftMs"); // -1: no deadline
        QTest::addColumn<int>("fewestMs");  // a running deadline may lose a millisecond before it is looked at
        QTest::addColumn<int>("mostMs");
        const int whole = int(WaitSlice.count());
        QTest::newRow("no deadline") << qint64(-1) << whole << whole;
        QTest::newRow("a second left") << qint64(1000) << whole << whole;
        QTest::newRow("5 ms left") << qint64(5) << 4 << 5;
        QTest::newRow("expired") << qint64(0) << 1 << 1;
    }
    void slicesEndWithTheDeadline()
    {
        QFETCH(qint64, leftMs);
        QFETCH(int, fewestMs);
        QFETCH(int, mostMs);
        const QDeadlineTimer deadline = leftMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(leftMs);
        const int slice = NextSliceMs(deadline);
        QVERIFY2(slice >= fewestMs && slice <= mostMs, qPrintable(QString::number(slice)));
    }

    // Bytes there are taken at once; a device with none, or one that is gone
    // (its wait returns at once), costs the read its whole millisecond.
    void aShortReadNeverSpins()
    {
        QBuffer device;
        device.setData("x");
        QVERIFY(device.open(QIODevice::ReadOnly));
        QVERIFY(AwaitBytesShortly(device));
        device.read(1);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 10; ++i)
            QVERIFY(!AwaitBytesShortly(device));
        QVERIFY(timer.nsecsElapsed() >= 10 * ShortReadMs * 1000000LL);
    }
};

QTEST_APPLESS_MAIN(WaitSlicesTest)
#include "tst_wait_slices.moc"
