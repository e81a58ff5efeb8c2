#include "link/Frame.h"
#include "link/LinkDiagnostics.h"
#include "link/ReaderLink.h"
#include "tests/link/ScriptedPort.h"

#include <QTest>

#include <atomic>

using kavrel::link::ByteBudget;
using kavrel::link::Cancellation;
using kavrel::link::ExchangeEnd;
using kavrel::link::LinkReply;
using kavrel::link::LongestFrame;
using kavrel::link::OpenedPort;
using kavrel::link::ReaderLink;
using kavrel::link::ReplyFrame;
using kavrel::link::RxBufferSize;
using kavrel::link::ShortTimeoutMs;

namespace {

// S's reply, STX to CR.
constexpr int SerialReply = 13;
// A deadline no test of the other limits comes near.
constexpr unsigned FarDeadlineMs = 600'000;

// A well-formed reply frame of exactly length bytes.
QByteArray frameOfLength(int length)
{
    return ReplyFrame(QByteArray(length - 4, 'A'));
}

} // namespace

class ExchangeTest : public QObject {
    Q_OBJECT

    FakeLine line;
    std::unique_ptr<ReaderLink> link;
    LinkReply last;

    bool SendCommand(const QByteArray &text)
    {
        last = link->send(text);
        return last.complete;
    }
    bool SendLongCommand(const QByteArray &text)
    {
        last = link->sendLong(text);
        return last.complete;
    }
    bool exchange(bool longCommand, const QByteArray &text)
    {
        return longCommand ? SendLongCommand(text) : SendCommand(text);
    }
    // A first exchange whose reply text the link keeps, with the line's
    // counts cleared after it.
    void primeReplyText()
    {
        line.arrive(line.now, ReplyFrame("Sstale"));
        QVERIFY(SendCommand("S"));
        line.now += 5;
        line.writes.clear();
        line.purges = 0;
        line.emptyReads = 0;
    }

private slots:
    void init()
    {
        line = FakeLine{};
        last = LinkReply{};
        link = std::make_unique<ReaderLink>(
            [this](const QString &, const QString &, const Cancellation &) {
                return OpenedPort{std::make_unique<ScriptedPort>(line), {}};
            },
            [this] { return line.now; });
        QVERIFY(!link->open("/dev/fake"));
    }
    void cleanup() { link.reset(); }

    void sendsTheFrameInOneWriteAfterThePurge()
    {
        const QByteArray reply = ReplyFrame("S12345678");
        line.arrive(0, reply);
        QVERIFY(SendCommand("S"));
        QCOMPARE(line.purges, 1);
        QCOMPARE(line.writes, QList<QByteArray>{QByteArray::fromHex("015335320D")});
        QCOMPARE(line.outputPurges, 0);
        QCOMPARE(last.rxCount, 13);
        QCOMPARE(last.text, reply);
    }

    void requestTheDeviceDidNotTakeFailsWithoutWaiting_data()
    {
        QTest::addColumn<bool>("longCommand");
        QTest::newRow("short") << false;
        QTest::newRow("long") << true;
    }
    void requestTheDeviceDidNotTakeFailsWithoutWaiting()
    {
        QFETCH(bool, longCommand);
        primeReplyText();
        line.takesWrites = false;
        line.arrive(line.now, ReplyFrame("S12345678"));
        QVERIFY(!exchange(longCommand, "I60FFFFFFFFFFFF0500112233445566778899AABBCCDDEEFF"));
        QCOMPARE(line.emptyReads, 0);
        QCOMPARE(last.rxCount, 0);
        QCOMPARE(last.text, ReplyFrame("Sstale"));
        QVERIFY(line.writes.isEmpty());
    }

    void silenceDropsWhatIsLeftOfTheRequest()
    {
        QVERIFY(!SendCommand("G"));
        QCOMPARE(line.outputPurges, 1);
        line.arrive(line.now, ReplyFrame("S12345678"));
        QVERIFY(SendCommand("S"));
        QCOMPARE(line.outputPurges, 1);
    }

    // A line that keeps sending ends the exchange once more bytes came than
    // the command's longest reply and the receive ring hold: a reply after
    // noise up to that count is taken, one byte more is not.
    void byteBudgetAtItsBoundary_data()
    {
        QTest::addColumn<int>("noise");
        QTest::addColumn<bool>("taken");
        const int budget = int(ByteBudget(SerialReply));
        QTest::newRow("noise and reply fill the budget") << budget - SerialReply << true;
        QTest::newRow("one byte past the budget") << budget - SerialReply + 1 << false;
    }
    void byteBudgetAtItsBoundary()
    {
        QFETCH(int, noise);
        QFETCH(bool, taken);
        // Noise without STX or CR, then the reply, all 1 ms apart: never a silence.
        line.trickle(0, QByteArray(noise, 'x') + ReplyFrame("S12345678"), 1);
        last = link->exchange("S", ShortTimeoutMs, ByteBudget(SerialReply), FarDeadlineMs);
        QCOMPARE(last.complete, taken);
        if (taken)
            return;
        QCOMPARE(last.detail.end, ExchangeEnd::Flooded);
        QCOMPARE(last.detail.lineBytes, ByteBudget(SerialReply) + 1);
        QCOMPARE(line.outputPurges, 1);
        const QString text = ExchangeFailureText(last.detail, "S", last.detail.received);
        QVERIFY2(text.contains(QStringLiteral("the line kept sending: %1 bytes and no reply frame (is another device "
                                              "on this port?)")
                                   .arg(ByteBudget(SerialReply) + 1)),
                 qPrintable(text));
    }

    // A line that keeps sending without a pause cannot keep the wait going
    // for ever, however long the flood.
    void aFloodEndsTheWait()
    {
        line.trickle(0, QByteArray(1'000'000, 'x'), 0);
        QVERIFY(!SendCommand("S"));
        QCOMPARE(last.detail.end, ExchangeEnd::Flooded);
        QVERIFY(line.now < 10);
    }

    // Counts in the messages are what came, not what the 1024-byte ring holds.
    void messagesCountEveryByte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("said");
        QTest::newRow("stray bytes past the ring") << QByteArray(1500, 'x') << "only 1500 stray bytes";
        QTest::newRow("a frame cut off") << "\x02" + QByteArray(799, 'x') << "cut off: 800 bytes";
    }
    void messagesCountEveryByte()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, said);
        line.arrive(0, bytes);
        QVERIFY(!SendCommand("S"));
        const QString text = ExchangeFailureText(last.detail, "S", last.detail.received);
        QVERIFY2(text.contains(said), qPrintable(text));
    }

    // Once the cancellation is requested nothing more goes out.
    void aCancelledLinkSendsNothing()
    {
        std::atomic<bool> cancel{true};
        link->watchCancellation(Cancellation(&cancel));
        QVERIFY(!SendCommand("S"));
        QCOMPARE(last.detail.end, ExchangeEnd::NotSent);
        QVERIFY(line.writes.isEmpty());
    }

    void silenceLimit_data()
    {
        QTest::addColumn<bool>("longCommand");
        QTest::addColumn<int>("firstByteAt");
        QTest::addColumn<int>("gap");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("short, reply after 250 ms") << false << 250 << 0 << true;
        QTest::newRow("long, reply after 250 ms") << true << 250 << 0 << true;
        QTest::newRow("short, reply after exactly 300 ms") << false << 300 << 0 << true;
        QTest::newRow("short, reply after 301 ms") << false << 301 << 0 << false;
        QTest::newRow("short, reply after 1 s") << false << 1000 << 0 << false;
        QTest::newRow("long, reply after 1 s") << true << 1000 << 0 << true;
        QTest::newRow("long, reply after exactly 2000 ms") << true << 2000 << 0 << true;
        QTest::newRow("long, reply after 2001 ms") << true << 2001 << 0 << false;
        QTest::newRow("short, bytes 200 ms apart") << false << 0 << 200 << true;
        QTest::newRow("short, bytes 301 ms apart") << false << 0 << 301 << false;
        QTest::newRow("long, bytes 301 ms apart") << true << 0 << 301 << true;
    }
    void silenceLimit()
    {
        QFETCH(bool, longCommand);
        QFETCH(int, firstByteAt);
        QFETCH(int, gap);
        QFETCH(bool, accepted);
        line.trickle(std::uint32_t(firstByteAt), ReplyFrame("S12345678"), std::uint32_t(gap));
        QCOMPARE(exchange(longCommand, "S"), accepted);
    }

    // Bytes that come often enough to keep the silence short hold the wait
    // only until the exchange's deadline, counted from the request: a reply
    // that ends at the deadline is taken, one that ends later is not.
    void theDeadlineEndsAReplyThatTrickles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<uint>("gap");
        QTest::addColumn<uint>("deadline");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("said");
        const QByteArray reply = ReplyFrame("S12345678");
        QTest::newRow("a reply that ends at the deadline") << reply << 100u << 1200u << true << QString();
        QTest::newRow("a reply that ends 1 ms past it")
            << reply << 100u << 1199u << false
            << "The reply to S did not end within 1199 ms of the request: it began (12 bytes came, <STX>S12345678";
        const QString drip
            = QStringLiteral("No reply to S: the reply did not end within 2702 ms of the request (the line kept "
                             "sending slowly: 19 bytes came, xxxxxxxxxxxxxxxxxxx, and no reply frame)");
        QTest::newRow("a byte every 150 ms") << QByteArray(100, 'x') << 150u << 2702u << false << drip;
    }
    void theDeadlineEndsAReplyThatTrickles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(uint, gap);
        QFETCH(uint, deadline);
        QFETCH(bool, taken);
        QFETCH(QString, said);
        constexpr std::uint32_t start = 1000;
        line.now = start;
        line.trickle(start, bytes, gap);
        last = link->exchange("S", ShortTimeoutMs, ByteBudget(LongestFrame), deadline);
        QCOMPARE(last.complete, taken);
        if (taken)
            return;
        QCOMPARE(last.detail.end, ExchangeEnd::Overdue);
        QCOMPARE(std::uint32_t(line.now - start), std::uint32_t(deadline + 1));
        QCOMPARE(line.outputPurges, 1);
        const QString text = ExchangeFailureText(last.detail, "S", last.detail.received);
        QVERIFY2(text.contains(said), qPrintable(text));
    }

    void silentLineEndsTheWaitJustPastTheLimit_data()
    {
        QTest::addColumn<bool>("longCommand");
        QTest::addColumn<uint>("clockAtStart");
        QTest::addColumn<uint>("waited");
        QTest::newRow("short") << false << 1000u << 301u;
        QTest::newRow("long") << true << 1000u << 2001u;
        QTest::newRow("short, across the clock's wrap") << false << 0xFFFFFF00u << 301u;
        QTest::newRow("long, across the clock's wrap") << true << 0xFFFFFFFFu << 2001u;
    }
    void silentLineEndsTheWaitJustPastTheLimit()
    {
        QFETCH(bool, longCommand);
        QFETCH(uint, clockAtStart);
        QFETCH(uint, waited);
        line.now = clockAtStart;
        QVERIFY(!exchange(longCommand, "G"));
        QCOMPARE(std::uint32_t(line.now - clockAtStart), waited);
    }

    // A reply's time runs from the end of the request to the read that
    // brought its last byte, however the frame came.
    void replyTimeRunsFromTheRequestToTheReplysLastByte_data()
    {
        QTest::addColumn<uint>("clockAtStart");
        QTest::addColumn<uint>("firstByteAfter");
        QTest::addColumn<uint>("gap");
        QTest::addColumn<uint>("replyMs");
        QTest::newRow("there at once") << 1000u << 0u << 0u << 0u;
        QTest::newRow("whole, 40 ms on") << 1000u << 40u << 0u << 40u;
        QTest::newRow("13 bytes 5 ms apart") << 1000u << 10u << 5u << 70u;
    }
    void replyTimeRunsFromTheRequestToTheReplysLastByte()
    {
        QFETCH(uint, clockAtStart);
        QFETCH(uint, firstByteAfter);
        QFETCH(uint, gap);
        QFETCH(uint, replyMs);
        line.now = clockAtStart;
        line.trickle(clockAtStart + firstByteAfter, ReplyFrame("S12345678"), gap);
        QVERIFY(SendCommand("S"));
        QCOMPARE(last.replyMs, std::uint32_t(replyMs));
    }

    void longestFrameIsReceivedWhole()
    {
        const QByteArray reply = frameOfLength(1023);
        line.arrive(0, reply);
        QVERIFY(SendLongCommand("O60FFFFFFFFFFFF000A"));
        QCOMPARE(last.rxCount, 1023);
        QCOMPARE(last.text, reply);
        QCOMPARE(line.emptyReads, 0);
    }

    void frameOf1024BytesFailsAtOnceWithAnEmptyReply()
    {
        primeReplyText();
        line.arrive(line.now, frameOfLength(1024));
        QVERIFY(!SendLongCommand("O60FFFFFFFFFFFF000A"));
        QCOMPARE(last.rxCount, 0);
        QCOMPARE(last.text, QByteArray());
        QCOMPARE(line.emptyReads, 0);
    }

    void longerFrameEndsBySilence()
    {
        primeReplyText();
        line.arrive(line.now, frameOfLength(1025));
        QVERIFY(!SendCommand("S"));
        QCOMPARE(line.emptyReads, 301);
        QCOMPARE(last.text, ReplyFrame("Sstale"));
        QCOMPARE(last.rxCount, 1025 % RxBufferSize);
    }

    void wrongChecksumFailsAtOnceAndStillReplacesTheReply()
    {
        QByteArray reply = ReplyFrame("S12345678");
        reply[reply.size() - 2] = reply[reply.size() - 2] == '0' ? '1' : '0';
        line.arrive(0, reply);
        QVERIFY(!SendCommand("S"));
        QCOMPARE(last.text, reply);
        QCOMPARE(last.rxCount, 13);
        QCOMPARE(line.emptyReads, 0);
    }

    void bytesBeforeTheStxAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("echo of the request") << QByteArray::fromHex("015335320D");
        QTest::newRow("noise with a CR") << QByteArray("\xFF\x00zz\r\r", 6);
        QTest::newRow("a frame cut short by a new STX") << QByteArray("\x02S1234");
    }
    void bytesBeforeTheStxAreIgnored()
    {
        QFETCH(QByteArray, before);
        const QByteArray reply = ReplyFrame("S12345678");
        line.arrive(0, before + reply);
        QVERIFY(SendCommand("S"));
        QCOMPARE(last.text, reply);
        QCOMPARE(last.rxCount, 13);
    }

    void zeroByteEndsTheTextButNotTheCount()
    {
        const QByteArray reply = ReplyFrame(QByteArray("AB\0CD", 5));
        line.arrive(0, reply);
        QVERIFY(SendCommand("S"));
        QCOMPARE(last.rxCount, 9);
        QCOMPARE(last.text,
                 QByteArray("\x02"
                            "AB"));
    }

    void secondFrameIsDroppedByTheNextPurge()
    {
        line.arrive(0, ReplyFrame("S11111111") + ReplyFrame("S22222222"));
        QVERIFY(SendCommand("S"));
        QCOMPARE(last.text, ReplyFrame("S11111111"));
        line.now += 5;
        QVERIFY(!SendCommand("S"));
        QCOMPARE(last.text, ReplyFrame("S11111111"));
    }

    void textThatCannotBeFramedIsNotSent_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("256 bytes") << QByteArray(256, 'A');
    }
    void textThatCannotBeFramedIsNotSent()
    {
        QFETCH(QByteArray, text);
        line.arrive(0, ReplyFrame("S12345678"));
        QVERIFY(!SendCommand(text));
        QVERIFY(line.writes.isEmpty());
    }

    void noOpenPortMeansNoExchange()
    {
        link->close();
        QVERIFY(!SendCommand("S"));
        QVERIFY(line.writes.isEmpty());
    }
};

QTEST_APPLESS_MAIN(ExchangeTest)
#include "tst_exchange.moc"
