#include "link/Frame.h"
#include "sim/RequestCollector.h"

#include <QTest>

using kavrel::link::ByteToHex;
using kavrel::link::CalcChecksum;
using kavrel::link::CR;
using kavrel::link::SOH;
using kavrel::sim::RequestBody;
using kavrel::sim::RequestCollector;
using kavrel::sim::SteadyTime;

namespace {

QByteArray request(const QByteArray &text)
{
    const auto hex = ByteToHex(CalcChecksum(text.constData(), int(text.size())));
    return SOH + text + QByteArray(hex.data(), 2) + CR;
}

} // namespace

// Bytes from the line into request frames: resynchronising on SOH, dropping
// what lies outside frames and frames that grow too long.
class SimCollectorTest : public QObject {
    Q_OBJECT

private slots:
    void frames_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("frames");
        const QByteArray s = request("S");
        const QByteArray h = request("H60FFFFFFFFFFFF04");
        const QByteArray longest = request(QByteArray(255, 'A'));
        QTest::newRow("one frame") << QList<QByteArray>{s} << QList<QByteArray>{s};
        QTest::newRow("split byte by byte") << QList<QByteArray>{"\x01", "S", "5", "2", "\r"} << QList<QByteArray>{s};
        QTest::newRow("two frames in one chunk") << QList<QByteArray>{s + h} << QList<QByteArray>{s, h};
        QTest::newRow("garbage before") << QList<QByteArray>{QByteArray("\x02zz\r\x00\xFF", 6) + h}
                                        << QList<QByteArray>{h};
        QTest::newRow("partial frame restarted by SOH") << QList<QByteArray>{"\x01H60FF", s} << QList<QByteArray>{s};
        QTest::newRow("CR alone completes nothing") << QList<QByteArray>{"\r\r", "abc\r"} << QList<QByteArray>{};
        QTest::newRow("frame without CR waits") << QList<QByteArray>{"\x01S52"} << QList<QByteArray>{};
        QTest::newRow("longest request") << QList<QByteArray>{longest} << QList<QByteArray>{longest};
        QTest::newRow("one byte too long, then a good frame")
            << QList<QByteArray>{SOH + QByteArray(256, 'A') + "XX\r", s} << QList<QByteArray>{s};
        QTest::newRow("endless frame, then a good frame")
            << QList<QByteArray>{SOH + QByteArray(5000, 'A'), QByteArray(5000, 'B') + "\r", s} << QList<QByteArray>{s};
        QTest::newRow("bytes after an oversized frame wait for SOH")
            << QList<QByteArray>{SOH + QByteArray(300, 'A') + "S52\r"} << QList<QByteArray>{};
    }
    void frames()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, frames);
        RequestCollector collector;
        QList<QByteArray> collected;
        for (const QByteArray &chunk : chunks)
            collected += collector.take(chunk);
        QCOMPARE(collected, frames);
    }

    // A request is timed from the read that brought its SOH: the first of
    // its bytes to arrive, also when the rest comes later or an SOH restarts it.
    void firstByteTimes_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<int>>("startedInChunk");
        const QByteArray s = request("S");
        QTest::newRow("whole in one read") << QList<QByteArray>{"zz", s} << QList<int>{1};
        QTest::newRow("split over three reads") << QList<QByteArray>{"\x01", "S5", "2\r"} << QList<int>{0};
        QTest::newRow("two in one read, the second split")
            << QList<QByteArray>{s + "\x01S", "52\r"} << QList<int>{0, 0};
        QTest::newRow("restarted by a later SOH") << QList<QByteArray>{"\x01H60FF", s} << QList<int>{1};
        QTest::newRow("CR of one and SOH of the next in one read")
            << QList<QByteArray>{"\x01S5", "2\r\x01", "S52\r"} << QList<int>{0, 1};
    }
    void firstByteTimes()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<int>, startedInChunk);
        RequestCollector collector;
        QList<int> started;
        for (int i = 0; i < chunks.size(); ++i) {
            const SteadyTime arrived = SteadyTime{} + std::chrono::milliseconds(i);
            for (const RequestCollector::Request &request : collector.take(chunks[i], arrived))
                started.append(int(
                    std::chrono::duration_cast<std::chrono::milliseconds>(request.firstByteAt - SteadyTime{}).count()));
        }
        QCOMPARE(started, startedInChunk);
    }

    void body_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("S") << QByteArray("\x01S52\r") << true << QByteArray("S");
        QTest::newRow("block read") << request("H60FFFFFFFFFFFF04") << true << QByteArray("H60FFFFFFFFFFFF04");
        QTest::newRow("empty text") << QByteArray("\x01"
                                                  "01\r")
                                    << true << QByteArray();
        QTest::newRow("wrong checksum") << QByteArray("\x01S53\r") << false << QByteArray();
        QTest::newRow("lower-case checksum") << QByteArray("\x01H60FFFFFFFFFFFF044b\r") << false << QByteArray();
        QTest::newRow("too short for a checksum") << QByteArray("\x01S\r") << false << QByteArray();
    }
    void body()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, body);
        const auto text = RequestBody(frame);
        QCOMPARE(text.has_value(), accepted);
        if (accepted)
            QCOMPARE(*text, body);
    }
};

QTEST_GUILESS_MAIN(SimCollectorTest)
#include "tst_sim_collector.moc"
