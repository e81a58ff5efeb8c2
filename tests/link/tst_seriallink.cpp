#include "ComPort.h"
#include "Exchange.h"
#include "Frame.h"
#include "PtyPeer.h"
#include "SerialReaderPort.h"
#include "Settings.h"

#include <QElapsedTimer>
#include <QTest>

#include <ctime>
#include <fcntl.h>
#include <memory>
#include <termios.h>
#include <unistd.h>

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

} // namespace

// The link on a real serial device: a pseudo-terminal opened through Qt Serial
// Port, with a scripted reader on the other side.
class SerialLinkTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PtyPeer> peer;

private slots:
    void init()
    {
        peer = std::make_unique<PtyPeer>();
        peer->useAsComPort(1);
    }
    void cleanup()
    {
        CloseComPort();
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
        QVERIFY(OpenComPort(1, CommMode));
        QCOMPARE(longCommand ? SendLongCommand("S") : SendCommand("S"), accepted);
        QCOMPARE(peer->requests(), QList<QByteArray>{QByteArray::fromHex("015335320D")});
        if (accepted)
            QVERIFY(CheckReply(ReplyText.constData(), RxCount));
    }

    void secondOpenerIsRefused()
    {
        QVERIFY(OpenComPort(1, CommMode));
        QVERIFY(!OpenSerialReaderPort(peer->slavePath(), CommMode));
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
        SetPortPathSetting(7, path);
        QVERIFY(!OpenComPort(7, CommMode));
        QCOMPARE(OpenPortNo(), 0);
    }

    void switchingPortsLetsTheOldOneGo()
    {
        PtyPeer other;
        other.useAsComPort(2);
        QVERIFY(OpenComPort(1, CommMode));
        QVERIFY(OpenComPort(2, CommMode));
        QVERIFY(OpenSerialReaderPort(peer->slavePath(), CommMode));
        QVERIFY(!OpenSerialReaderPort(other.slavePath(), CommMode));
    }

    void reopensAfterAFailedOpen()
    {
        SetPortPathSetting(3, "/dev/kavrel-no-such-port");
        QVERIFY(OpenComPort(1, CommMode));
        QVERIFY(!OpenComPort(3, CommMode));
        QVERIFY(OpenComPort(1, CommMode));
        peer->queue({ReplyFrame("S12345678")});
        QVERIFY(SendCommand("S"));
    }

    void lineSettingsComeBackOnClose()
    {
        const speed_t before = outputSpeedOf(peer->slavePath());
        QVERIFY(before != B115200);
        QVERIFY(OpenComPort(1, CommMode));
        CloseComPort();
        QCOMPARE(outputSpeedOf(peer->slavePath()), before);
    }

    void vanishedDeviceEndsBySilenceWithoutSpinning()
    {
        QVERIFY(OpenComPort(1, CommMode));
        peer.reset();
        QElapsedTimer wall;
        wall.start();
        const std::clock_t cpuBefore = std::clock();
        QVERIFY(!SendCommand("S"));
        const double cpuMs = 1000.0 * double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
        QVERIFY2(cpuMs < 0.5 * double(wall.elapsed()), qPrintable(QString("CPU %1 ms of %2 ms").arg(cpuMs).arg(wall.elapsed())));
    }
};

QTEST_GUILESS_MAIN(SerialLinkTest)
#include "tst_seriallink.moc"
