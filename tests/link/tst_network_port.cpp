#include "link/ComPortOption.h"
#include "link/Frame.h"
#include "link/OpenFailure.h"
#include "link/ReaderLink.h"
#include "tests/support/TalkingLine.h"
#include "tests/support/TcpPeer.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <semaphore>

using kavrel::link::ByteBudget;
using kavrel::link::Cancellation;
using kavrel::link::CommMode;
using kavrel::link::CR;
using kavrel::link::ExchangeEnd;
using kavrel::link::LineMode;
using kavrel::link::LinkReply;
using kavrel::link::LongestFrame;
using kavrel::link::OpenedPort;
using kavrel::link::OpenFailureText;
using kavrel::link::OpenProblem;
using kavrel::link::OpenReaderPort;
using kavrel::link::ReaderLink;
using kavrel::link::ReaderPort;
using kavrel::link::ReplyFrame;
using kavrel::link::STX;
using kavrel::link::TelnetEscaped;

// The raw TCP port under the unchanged exchange, against a server on
// 127.0.0.1: replies, the purge, and a connection that is refused or drops.
class NetworkPortTest : public QObject {
    Q_OBJECT

    // An RFC 2217 server's side of the settings: reads the client's five
    // settings into requests, then confirms them with the given baud rate
    // bytes. The requests are in place before the answer goes, because the
    // client may look at them as soon as it has the answer.
    static void confirmSettings(QTcpSocket &socket, const QByteArray &baud, QByteArray &requests)
    {
        while (requests.count(QByteArray::fromHex("fff0")) < 5) {
            const QByteArray more = TcpPeer::readUntil(socket, char(0xf0));
            if (more.isEmpty())
                break;
            requests += more;
        }
        QByteArray answer = QByteArray::fromHex("fffd2cfffb01");
        for (int setting = 1; setting <= 5; ++setting)
            answer += QByteArray::fromHex("fffa2c") + char(setting + 100)
                + (setting == 1 ? TelnetEscaped(baud) : QByteArray(1, setting == 2 ? 8 : 1))
                + QByteArray::fromHex("fff0");
        TcpPeer::send(socket, answer);
    }

private slots:
    void exchangeRunsOverTcp()
    {
        QByteArray request;
        TcpPeer peer([&](QTcpSocket &socket) {
            request = TcpPeer::readUntil(socket, CR);
            TcpPeer::send(socket, ReplyFrame("S1234567859"));
            TcpPeer::readUntil(socket, CR, 2000); // until the client goes
        });
        ReaderLink link;
        const auto failure = link.open(peer.url("tcp"));
        QVERIFY2(!failure, failure ? qPrintable(OpenFailureText(*failure)) : "");
        const LinkReply reply = link.send("S");
        QVERIFY(reply.complete);
        QCOMPARE(reply.text, ReplyFrame("S1234567859"));
        QCOMPARE(request, QByteArray("\x01S52\r"));
        link.close();
    }

    // What came before the request is dropped by the purge, so the answer is
    // the fresh one: a stale reply, or a flood that went on while the link
    // was held open between exchanges, with the event loop reading the
    // socket as the window's thread does. The socket keeps no more of it
    // than its bound and the system holds the rest, which goes too.
    void purgeDropsWhatArrivedBeforeTheRequest_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("a stale reply") << ReplyFrame("Sstale") + "noise";
        QTest::newRow("a flood past the socket's bound")
            << NmeaSentences.repeated(int((ReaderPort::HeldBytesBound + 32 * 1024) / NmeaSentences.size()));
    }
    void purgeDropsWhatArrivedBeforeTheRequest()
    {
        QFETCH(QByteArray, before);
        std::binary_semaphore sent(0);
        TcpPeer peer([&](QTcpSocket &socket) {
            TcpPeer::send(socket, before);
            sent.release();
            TcpPeer::readUntil(socket, CR);
            TcpPeer::send(socket, ReplyFrame("Sfresh"));
            TcpPeer::readUntil(socket, CR, 2000);
        });
        ReaderLink link;
        QVERIFY(!link.open(peer.url("tcp")));
        // The socket reads while the peer sends; what it does not keep waits
        // in the system's buffer once the peer has sent it all.
        const qint64 bound = ReaderPort::HeldBytesBound;
        QTRY_VERIFY_WITH_TIMEOUT(link.port()->heldBytes() >= std::min<qint64>(before.size(), bound), 10000);
        sent.acquire();
        QTest::qWait(50);
        QVERIFY2(link.port()->heldBytes() <= bound, qPrintable(QString::number(link.port()->heldBytes())));
        const LinkReply reply = link.send("S");
        QVERIFY2(reply.complete, qPrintable(ExchangeFailureText(reply.detail, "S", reply.detail.received)));
        QCOMPARE(reply.text, ReplyFrame("Sfresh"));
        link.close();
    }

    // The server going away mid-exchange ends the exchange at once as a gone
    // device, with the cause, not as a silence.
    void serverClosingMidExchangeIsAPortFailure()
    {
        TcpPeer peer([](QTcpSocket &socket) {
            TcpPeer::readUntil(socket, CR);
            TcpPeer::send(socket, QByteArray(1, STX) + "S12");
            socket.close();
        });
        ReaderLink link;
        QVERIFY(!link.open(peer.url("tcp")));
        const LinkReply reply = link.send("S");
        QVERIFY(!reply.complete);
        QCOMPARE(reply.detail.end, ExchangeEnd::PortFailed);
        QVERIFY2(reply.detail.portFailure.contains(peer.url("tcp")), qPrintable(reply.detail.portFailure));
        QVERIFY2(reply.detail.portFailure.contains("closed by the server"), qPrintable(reply.detail.portFailure));
        QVERIFY2(ExchangeFailureText(reply.detail, "S", reply.detail.received).contains("closed by the server"),
                 qPrintable(ExchangeFailureText(reply.detail, "S", reply.detail.received)));
        // The next exchange fails the same way without waiting for a reply.
        QCOMPARE(link.send("S").detail.end, ExchangeEnd::PortFailed);
    }

    // An empty read on a dropped connection still takes its millisecond.
    void emptyReadOnClosedConnectionDoesNotSpin()
    {
        TcpPeer peer([](QTcpSocket &socket) { socket.close(); });
        const OpenedPort opened = OpenReaderPort(peer.url("tcp"), CommMode);
        QVERIFY(opened.port);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 20; ++i)
            QVERIFY(opened.port->read().data.isEmpty());
        QVERIFY(timer.nsecsElapsed() >= 20 * 900'000);
        QVERIFY(!opened.port->failure().isEmpty());
    }

    // Over RFC 2217 the line is set first, and data goes both ways with its
    // FF bytes doubled on the wire only.
    void rfc2217SetsTheLineAndEscapesData()
    {
        QByteArray requests;
        QByteArray clientData;
        TcpPeer peer([&](QTcpSocket &socket) {
            confirmSettings(socket, QByteArray::fromHex("0001c200"), requests);
            clientData = TcpPeer::readUntil(socket, CR);
            TcpPeer::send(socket, QByteArray::fromHex("41ffff42"));
            TcpPeer::readUntil(socket, CR, 2000);
        });
        const OpenedPort opened = OpenReaderPort(peer.url("rfc2217"), CommMode);
        QVERIFY2(opened.port, qPrintable(OpenFailureText(opened.failure)));
        QCOMPARE(requests.toHex(' '), ComPortRequests(LineMode{}).toHex(' '));
        QVERIFY(opened.port->write("\xff\r", 2));
        QByteArray got;
        for (int i = 0; i < 2000 && got.size() < 3; ++i)
            got += opened.port->read().data;
        // The server's WILL echo was refused (DONT echo) before the data went.
        QCOMPARE(clientData.toHex(' '), QByteArray::fromHex("fffe01ffff0d").toHex(' '));
        QCOMPARE(got.toHex(' '), QByteArray::fromHex("41ff42").toHex(' '));
        QVERIFY(opened.port->failure().isEmpty());
    }

    // A server that keeps sending telnet commands after the settings: they
    // count against the same budget as line bytes, so the exchange ends as a
    // line that keeps sending rather than waiting out a silence that never
    // comes, or one that telnet hides.
    void aFloodOfTelnetCommandsEndsTheExchange()
    {
        std::atomic<bool> stop{false};
        TcpPeer peer([&](QTcpSocket &socket) {
            QByteArray requests;
            confirmSettings(socket, QByteArray::fromHex("0001c200"), requests);
            const QByteArray subnegotiation = QByteArray::fromHex("fffa2c6b00fff0"); // a modem-state notice
            while (!stop && socket.state() == QAbstractSocket::ConnectedState) {
                socket.write(subnegotiation.repeated(64));
                socket.waitForBytesWritten(100);
            }
        });
        ReaderLink link;
        QVERIFY(!link.open(peer.url("rfc2217")));
        const LinkReply reply = link.send("S");
        stop = true;
        link.close();
        QCOMPARE(reply.detail.end, ExchangeEnd::Flooded);
        QVERIFY(reply.detail.lineBytes > ByteBudget(LongestFrame));
        QVERIFY2(ExchangeFailureText(reply.detail, "S", reply.detail.received).contains("the line kept sending"),
                 qPrintable(ExchangeFailureText(reply.detail, "S", reply.detail.received)));
    }

    void rfc2217ServerRejectingTheSettingsIsRefused()
    {
        TcpPeer peer([&](QTcpSocket &socket) {
            QByteArray requests;
            confirmSettings(socket, QByteArray::fromHex("00002580"), requests);
            socket.waitForDisconnected(5000);
        });
        const OpenedPort opened = OpenReaderPort(peer.url("rfc2217"), CommMode);
        QVERIFY(!opened.port);
        QCOMPARE(opened.failure.problem, OpenProblem::LineSettingsRefused);
        const QString text = OpenFailureText(opened.failure);
        QVERIFY2(text.contains(peer.url("rfc2217")) && text.contains("baud rate 9600 in place of 115200")
                     && text.contains("telnet(rfc2217)"),
                 qPrintable(text));
    }

    void rfc2217ServerWithoutTheOptionIsRefused()
    {
        TcpPeer peer([&](QTcpSocket &socket) {
            TcpPeer::readUntil(socket, char(44));
            TcpPeer::send(socket, QByteArray::fromHex("fffe2c"));
            socket.waitForDisconnected(5000);
        });
        const OpenedPort opened = OpenReaderPort(peer.url("rfc2217"), CommMode);
        QVERIFY(!opened.port);
        QCOMPARE(opened.failure.problem, OpenProblem::LineSettingsRefused);
        QVERIFY2(OpenFailureText(opened.failure).contains("COM-PORT"), qPrintable(OpenFailureText(opened.failure)));
    }

    // ser2net turns a second client away with a line of text, then closes.
    void rfc2217ServerClosingDuringSettingsSaysWhy()
    {
        TcpPeer peer([&](QTcpSocket &socket) {
            TcpPeer::readUntil(socket, char(44));
            TcpPeer::send(socket, "Port's device already in use\r\n");
            socket.close();
        });
        const OpenedPort opened = OpenReaderPort(peer.url("rfc2217"), CommMode);
        QVERIFY(!opened.port);
        const QString text = OpenFailureText(opened.failure);
        QVERIFY2(text.contains("closed the connection") && text.contains("Port's device already in use"),
                 qPrintable(text));
    }

    // A server that takes its time to accept: the connect waits for it, up to
    // the connect bound, however long each of the waits' slices is.
    void aSlowConnectIsWaitedFor()
    {
        TcpPeer peer(
            [](QTcpSocket &socket) {
                TcpPeer::readUntil(socket, CR);
                TcpPeer::send(socket, ReplyFrame("S1234567859"));
                TcpPeer::readUntil(socket, CR, 2000);
            },
            300);
        ReaderLink link;
        const auto failure = link.open(peer.url("tcp"));
        QVERIFY2(!failure, failure ? qPrintable(OpenFailureText(*failure)) : "");
        QVERIFY(link.send("S").complete);
        link.close();
    }

    // A connect still under way ends on the cancellation, whichever gave it.
    void aConnectUnderWayEndsWhenCancelled_data()
    {
        QTest::addColumn<bool>("byFlag");
        QTest::addColumn<QString>("reason");
        QTest::newRow("interrupted") << true << "interrupted";
        QTest::newRow("out of time") << false << "out of time";
    }
    void aConnectUnderWayEndsWhenCancelled()
    {
        QFETCH(bool, byFlag);
        QFETCH(QString, reason);
        TcpPeer peer([](QTcpSocket &) {}, 1500);
        std::atomic<bool> flag{false};
        const Cancellation cancel = byFlag ? Cancellation(&flag) : Cancellation(&flag, QDeadlineTimer(100));
        std::jthread interrupter([&flag, byFlag] {
            if (!byFlag)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            flag = true;
        });
        const OpenedPort opened = OpenReaderPort(peer.url("tcp"), CommMode, cancel);
        QVERIFY(!opened.port);
        QCOMPARE(opened.failure.problem, OpenProblem::Cancelled);
        QCOMPARE(opened.failure.systemText, reason);
        // The server is still there for a connect that waits.
        QVERIFY(OpenReaderPort(peer.url("tcp"), CommMode).port);
    }

    void refusedConnectionNamesTheServerToCheck()
    {
        const quint16 port = TcpPeer::ClosedPort();
        const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
        const OpenedPort opened = OpenReaderPort(url, CommMode);
        QVERIFY(!opened.port);
        QCOMPARE(opened.failure.problem, OpenProblem::ConnectionRefused);
        const QString text = OpenFailureText(opened.failure);
        QVERIFY2(text.contains(url) && text.contains("connection refused")
                     && text.contains(QStringLiteral("is ser2net running on 127.0.0.1 and serving port %1?").arg(port)),
                 qPrintable(text));
    }

    void networkOpenFailuresNameUrlCauseAndFix_data()
    {
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<QStringList>("expected");
        const QString url = "rfc2217://reader-host:7001";
        QTest::newRow("host not found") << int(OpenProblem::HostNotFound) << "Host not found"
                                        << QStringList{url, "host reader-host not found", "IP address"};
        QTest::newRow("refused") << int(OpenProblem::ConnectionRefused) << "Connection refused"
                                 << QStringList{url, "connection refused",
                                                "is ser2net running on reader-host and serving port 7001?"};
        QTest::newRow("timed out") << int(OpenProblem::ConnectTimedOut) << "Socket operation timed out"
                                   << QStringList{url, "reader-host did not answer within 5 s", "firewall",
                                                  "port 7001"};
        QTest::newRow("no route") << int(OpenProblem::NoRoute) << "No route to host"
                                  << QStringList{url, "no route to reader-host (No route to host)", "host is up",
                                                 "network reaches it"};
        QTest::newRow("settings refused")
            << int(OpenProblem::LineSettingsRefused) << "baud rate 9600 in place of 115200"
            << QStringList{url, "did not take the line settings", "9600", "telnet(rfc2217)"};
        QTest::newRow("other") << int(OpenProblem::Other) << "Network unreachable"
                               << QStringList{url, "Network unreachable", "ser2net on reader-host serves port 7001"};
    }
    void networkOpenFailuresNameUrlCauseAndFix()
    {
        QFETCH(int, problem);
        QFETCH(QString, systemText);
        QFETCH(QStringList, expected);
        const QString text = OpenFailureText({"rfc2217://reader-host:7001", OpenProblem(problem), systemText, {}, {}});
        for (const QString &part : expected)
            QVERIFY2(text.contains(part), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(NetworkPortTest)
#include "tst_network_port.moc"
