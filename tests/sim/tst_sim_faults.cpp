#include "link/Frame.h"
#include "sim/PacedWriter.h"
#include "sim/ReplyFaults.h"

#include <QTest>

using kavrel::link::CheckReply;
using kavrel::link::ReplyFrame;
using kavrel::sim::LineOutput;
using kavrel::sim::LinePacing;
using kavrel::sim::ReaderReply;
using kavrel::sim::ReplyFaults;
using kavrel::sim::SteadyTime;
using kavrel::sim::TimeOnLine;

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(ReplyFaults)
Q_DECLARE_METATYPE(ReaderReply)
Q_DECLARE_METATYPE(LinePacing)

namespace {

const QByteArray Request = "\x01"
                           "G46\r";
const ReaderReply CardId{'G', "00", "CAFE0102"};

// A clock that moves only when the writer sleeps, with every write recorded
// at the time it happened.
struct FakeLine {
    SteadyTime now{};
    QList<std::pair<std::chrono::microseconds, QByteArray>> writes;
    int sleepsAllowed = -1; // how many sleeps may finish; -1: all

    LineOutput output()
    {
        return {
            [this](const QByteArray &bytes) {
                writes.append({std::chrono::duration_cast<std::chrono::microseconds>(now - SteadyTime{}), bytes});
                return true;
            },
            [this] { return now; },
            [this](SteadyTime due) {
                if (sleepsAllowed == 0)
                    return false;
                --sleepsAllowed;
                now = due;
                return true;
            },
        };
    }
};

} // namespace

class SimFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void replyBytes_data()
    {
        QTest::addColumn<ReaderReply>("reply");
        QTest::addColumn<ReplyFaults>("faults");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray frame = "\x02G00CAFE010247\r";
        QTest::newRow("no fault") << CardId << ReplyFaults{} << frame;
        QTest::newRow("echo") << CardId << ReplyFaults{.echo = true} << Request + frame;
        QTest::newRow("three noise bytes")
            << CardId << ReplyFaults{.noiseBytes = 3} << QByteArray("\x00\xFF\r", 3) + frame;
        QTest::newRow("echo then noise") << CardId << ReplyFaults{.echo = true, .noiseBytes = 1}
                                         << Request + QByteArray(1, '\0') + frame;
        QTest::newRow("bad checksum") << CardId << ReplyFaults{.badChecksum = true}
                                      << QByteArray("\x02G00CAFE0102B8\r");
        QTest::newRow("status in place of 00") << CardId << ReplyFaults{.status = "7F"} << ReplyFrame("G7FCAFE0102");
        QTest::newRow("status leaves a refusal alone")
            << ReaderReply{'G', "01", {}} << ReplyFaults{.status = "7F"} << ReplyFrame("G01");
        QTest::newRow("status leaves S alone, whose serial starts 00")
            << ReaderReply{'S', {}, "00001234"} << ReplyFaults{.status = "7F"} << ReplyFrame("S00001234");
    }
    void replyBytes()
    {
        QFETCH(ReaderReply, reply);
        QFETCH(ReplyFaults, faults);
        QFETCH(QByteArray, bytes);
        QCOMPARE(ReplyBytes(Request, reply, faults), bytes);
    }

    void badChecksumFailsTheCheck()
    {
        for (const ReaderReply &reply : {CardId, ReaderReply{'S', {}, "SN123456"}, ReaderReply{'H', "05", {}}}) {
            const QByteArray bytes = ReplyBytes(Request, reply, ReplyFaults{.badChecksum = true});
            QVERIFY(!CheckReply(bytes.constData(), int(bytes.size())));
            QCOMPARE(bytes.left(bytes.size() - 3), ReplyFrame(reply.body()).left(bytes.size() - 3));
        }
    }

    void dueTimes_data()
    {
        QTest::addColumn<LinePacing>("pacing");
        QTest::addColumn<int>("index");
        QTest::addColumn<qint64>("micros");
        QTest::newRow("no pacing") << LinePacing{} << 12 << qint64(0);
        QTest::newRow("delay") << LinePacing{0, 250, 0} << 12 << qint64(250'000);
        QTest::newRow("gap") << LinePacing{0, 0, 20} << 3 << qint64(60'000);
        // A byte arrives once its 10 bits are through.
        QTest::newRow("115200 baud, byte 0") << LinePacing{115200, 0, 0} << 0 << qint64(86);
        QTest::newRow("115200 baud, byte 1") << LinePacing{115200, 0, 0} << 1 << qint64(173);
        QTest::newRow("115200 baud, byte 1151") << LinePacing{115200, 0, 0} << 1151 << qint64(100'000);
        QTest::newRow("9600 baud with delay and gap")
            << LinePacing{9600, 10, 5} << 95 << qint64(10'000 + 100'000 + 475'000);
    }
    void dueTimes()
    {
        QFETCH(LinePacing, pacing);
        QFETCH(int, index);
        QFETCH(qint64, micros);
        QCOMPARE(qint64(pacing.dueAfter(index).count()), micros);
    }

    void timeOnLine_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<qint64>("micros");
        QTest::newRow("no pacing") << 0 << 92 << qint64(0);
        QTest::newRow("I60 request and reply at 115200") << 115200 << 53 + 39 << qint64(7986);
        QTest::newRow("I60 request at 9600") << 9600 << 53 << qint64(55'208);
        QTest::newRow("one byte at 300") << 300 << 1 << qint64(33'333);
    }
    void timeOnLine()
    {
        QFETCH(int, baud);
        QFETCH(int, bytes);
        QFETCH(qint64, micros);
        QCOMPARE(qint64(TimeOnLine(baud, bytes).count()), micros);
    }

    void writesOnTime()
    {
        FakeLine line;
        QVERIFY(WritePaced("ABC", LinePacing{0, 100, 0}, SteadyTime{}, line.output()));
        QCOMPARE(line.writes.size(), 1);
        QCOMPARE(line.writes[0].first, 100'000us);
        QCOMPARE(line.writes[0].second, QByteArray("ABC"));

        FakeLine gapped;
        QVERIFY(WritePaced("ABC", LinePacing{0, 100, 30}, SteadyTime{}, gapped.output()));
        QCOMPARE(gapped.writes.size(), 3);
        QCOMPARE(gapped.writes[1].first, 130'000us);
        QCOMPARE(gapped.writes[2].first, 160'000us);
        QCOMPARE(gapped.writes[2].second, QByteArray("C"));
    }

    void lateWriterCatchesUp()
    {
        // A writer that wakes late sends every byte that is due by then at once.
        FakeLine line;
        line.now = SteadyTime{} + 1ms;
        QVERIFY(WritePaced(QByteArray(30, 'x'), LinePacing{115200, 0, 0}, SteadyTime{}, line.output()));
        QCOMPARE(line.writes[0].second.size(), 11); // bytes 0-10 are through within 1 ms
        qsizetype total = 0;
        for (const auto &write : line.writes)
            total += write.second.size();
        QCOMPARE(total, 30);
    }

    void stopCutsReplyShort()
    {
        FakeLine line;
        line.sleepsAllowed = 1;
        QVERIFY(!WritePaced("ABCD", LinePacing{0, 0, 10}, SteadyTime{}, line.output()));
        QCOMPARE(line.writes.size(), 2);
    }
};

QTEST_GUILESS_MAIN(SimFaultsTest)
#include "tst_sim_faults.moc"
