#include "link/Frame.h"
#include "link/LinkDiagnostics.h"
#include "link/ReaderLink.h"
#include "link/SerialReaderPort.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TalkingLine.h"

#include <QElapsedTimer>
#include <QTest>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <termios.h>
#include <thread>
#include <unistd.h>

using kavrel::link::ByteToHex;
using kavrel::link::CalcChecksum;
using kavrel::link::CheckReply;
using kavrel::link::CommMode;
using kavrel::link::CR;
using kavrel::link::LinkReply;
using kavrel::link::OpenedPort;
using kavrel::link::OpenProblem;
using kavrel::link::OpenSerialReaderPort;
using kavrel::link::ReaderLink;
using kavrel::link::ReaderPort;
using kavrel::link::ReplyFrame;
using kavrel::link::SOH;

Q_DECLARE_METATYPE(PeerAnswer)

namespace {

speed_t outputSpeedOf(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios settings{};
    const bool read = fd >= 0 && tcgetattr(fd, &settings) == 0;
    if (fd >= 0)
        ::close(fd);
    return read ? cfgetospeed(&settings) : B0;
}

QByteArray requestFrame(const QByteArray &text)
{
    const auto checksum = ByteToHex(CalcChecksum(text.constData(), int(text.size())));
    return SOH + text + QByteArray(checksum.data(), 2) + CR;
}

// Writes filler into the pseudo-terminal until the reader's side holds all it
// can. The kernel moves bytes between its buffers on its own time, so the fill
// ends only when a round after a pause finds no more room.
void fillUntilFull(int fd)
{
    const QByteArray filler(1024, 'x');
    qint64 taken = 0;
    do {
        taken = 0;
        QTest::qWait(100);
        for (;;) {
            const ssize_t n = ::write(fd, filler.constData(), size_t(filler.size()));
            if (n <= 0) {
                QVERIFY2(n < 0 && errno == EAGAIN, qPrintable(QString("filler write: %1").arg(errno)));
                break;
            }
            taken += n;
        }
    } while (taken > 0);
}

} // namespace

// The link on a real serial device: a pseudo-terminal opened through Qt Serial
// Port, with a scripted reader on the other side.
class SerialLinkTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PtyPeer> peer;
    ReaderLink link;

    bool openPeer() { return !link.open(peer->slavePath()); }

private slots:
    void init() { peer = std::make_unique<PtyPeer>(); }
    void cleanup()
    {
        link.close();
        peer.reset();
    }

    void roundTrip_data()
    {
        QTest::addColumn<bool>("longCommand");
        QTest::addColumn<PeerAnswer>("answer");
        QTest::addColumn<bool>("accepted");
        const QByteArray reply = ReplyFrame("S12345678");
        QTest::newRow("short, at once") << false << PeerAnswer{reply} << true;
        QTest::newRow("long, at once") << true << PeerAnswer{reply} << true;
        QTest::newRow("short, after 250 ms") << false << PeerAnswer{reply, false, 250} << true;
        QTest::newRow("long, after 250 ms") << true << PeerAnswer{reply, false, 250} << true;
        QTest::newRow("short, after 1 s") << false << PeerAnswer{reply, false, 1000} << false;
        QTest::newRow("long, after 1 s") << true << PeerAnswer{reply, false, 1000} << true;
        QTest::newRow("short, bytes 200 ms apart") << false << PeerAnswer{ReplyFrame(""), false, 0, 200} << true;
        QTest::newRow("echo and noise first") << false << PeerAnswer{"\xFF\r#" + reply, true} << true;
        QTest::newRow("wrong checksum") << false << PeerAnswer{"\x02S1234567800\r"} << false;
        QTest::newRow("no reply") << false << PeerAnswer{} << false;
    }
    void roundTrip()
    {
        QFETCH(bool, longCommand);
        QFETCH(PeerAnswer, answer);
        QFETCH(bool, accepted);
        peer->queue(answer);
        QVERIFY(openPeer());
        const LinkReply reply = longCommand ? link.sendLong("S") : link.send("S");
        QCOMPARE(reply.complete, accepted);
        QCOMPARE(peer->requests(), QList<QByteArray>{QByteArray::fromHex("015335320D")});
        if (accepted)
            QVERIFY(CheckReply(reply.text.constData(), reply.rxCount));
    }

    void secondOpenerIsRefused()
    {
        QVERIFY(openPeer());
        const OpenedPort second = OpenSerialReaderPort(peer->slavePath(), CommMode);
        QVERIFY(!second.port);
        QCOMPARE(second.failure.problem, OpenProblem::InUse);
    }

    // A mode text that names no line is refused, rather than leaving the
    // device at whatever speed it had.
    void aModeThatNamesNoLineIsRefused()
    {
        const OpenedPort opened = OpenSerialReaderPort(peer->slavePath(), "115200,x,8,1");
        QVERIFY(!opened.port);
        QCOMPARE(opened.failure.systemText, "\"115200,x,8,1\" is no line mode such as \"115200,n,8,1\"");
        QVERIFY(OpenSerialReaderPort(peer->slavePath(), CommMode).port);
    }

    void devicesThatDoNotOpen_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("no such device") << "/dev/kavrel-no-such-port";
        QTest::newRow("not a serial device") << "/dev/null";
        QTest::newRow("a plain file") << QFINDTESTDATA("tst_seriallink.cpp");
    }
    void devicesThatDoNotOpen()
    {
        QFETCH(QString, path);
        const auto failure = link.open(path);
        QVERIFY(failure);
        QCOMPARE(failure->devicePath, path);
        QVERIFY(!link.isOpen());
    }

    void switchingPortsLetsTheOldOneGo()
    {
        PtyPeer other;
        QVERIFY(openPeer());
        QVERIFY(!link.open(other.slavePath()));
        QVERIFY(OpenSerialReaderPort(peer->slavePath(), CommMode).port);
        QVERIFY(!OpenSerialReaderPort(other.slavePath(), CommMode).port);
    }

    void reopensAfterAFailedOpen()
    {
        QVERIFY(openPeer());
        QVERIFY(link.open("/dev/kavrel-no-such-port"));
        QVERIFY(openPeer());
        peer->queue({ReplyFrame("S12345678")});
        QVERIFY(link.send("S").complete);
    }

    void lineSettingsComeBackOnClose()
    {
        const speed_t before = outputSpeedOf(peer->slavePath());
        QVERIFY(before != B115200);
        QVERIFY(openPeer());
        link.close();
        QCOMPARE(outputSpeedOf(peer->slavePath()), before);
    }

    void requestNotTakenIsNeverSentLater()
    {
        // A second opening of the device puts filler on the line; it must be
        // open before the port takes the device for itself.
        const int filler = ::open(peer->slavePath().toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
        QVERIFY(filler >= 0);
        QVERIFY(openPeer());
        peer->stopReading();
        fillUntilFull(filler);
        ::close(filler);
        if (QTest::currentTestFailed())
            return;

        QElapsedTimer wall;
        wall.start();
        QVERIFY(!link.send("I60FFFFFFFFFFFF05" + QByteArray(32, '5')).complete);
        // One write bound of about a second for the whole frame, not one per piece.
        QVERIFY2(wall.elapsed() < 4000, qPrintable(QString("%1 ms").arg(wall.elapsed())));

        peer->resumeReading();
        const QByteArray reply = ReplyFrame("H00" + QByteArray(32, 'A'));
        peer->queue({reply});
        const LinkReply received = link.send("H60FFFFFFFFFFFF10");
        QVERIFY(received.complete);
        QCOMPARE(received.text, reply);
        QCOMPARE(peer->requests(), QList<QByteArray>{requestFrame("H60FFFFFFFFFFFF10")});
    }

    // A device that keeps talking while the link is held open between
    // exchanges, with the event loop reading the port as the window's thread
    // does: the port keeps no more than its bound, and once the device has
    // stopped the next exchange gets its reply.
    void aFloodBetweenExchangesIsBoundedAndPurged()
    {
        QVERIFY(openPeer());
        peer->startFlooding(NmeaSentences);
        QTRY_VERIFY_WITH_TIMEOUT(link.port()->heldBytes() >= ReaderPort::HeldBytesBound, 10000);
        QTest::qWait(200);
        QVERIFY2(link.port()->heldBytes() <= ReaderPort::HeldBytesBound,
                 qPrintable(QString::number(link.port()->heldBytes())));
        peer->stopFlooding();
        const QByteArray reply = ReplyFrame("S12345678");
        peer->queue({reply});
        const LinkReply received = link.send("S");
        QVERIFY2(received.complete, qPrintable(ExchangeFailureText(received.detail, "S", received.detail.received)));
        QCOMPARE(received.text, reply);
    }

    void vanishedDeviceEndsBySilenceWithoutSpinning()
    {
        QVERIFY(openPeer());
        // The device goes while the exchange waits for the reply; gone before
        // the request, it would not take the request and the wait would not begin.
        std::thread vanish([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            peer.reset();
        });
        QElapsedTimer wall;
        wall.start();
        const std::clock_t cpuBefore = std::clock();
        const bool answered = link.send("S").complete;
        vanish.join();
        QVERIFY(!answered);
        const double cpuMs = 1000.0 * double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
        QVERIFY2(cpuMs < 0.5 * double(wall.elapsed()),
                 qPrintable(QString("CPU %1 ms of %2 ms").arg(cpuMs).arg(wall.elapsed())));
    }
};

QTEST_GUILESS_MAIN(SerialLinkTest)
#include "tst_seriallink.moc"
