#include "link/OpenFailure.h"
#include "link/PortUrl.h"
#include "link/ReaderPorts.h"

#include <QTest>

using kavrel::link::IsPortUrl;
using kavrel::link::OpenedPort;
using kavrel::link::OpenProblem;
using kavrel::link::OpenReaderPort;
using kavrel::link::ParsedPortUrl;
using kavrel::link::ParsePortUrl;
using kavrel::link::PortScheme;

// Device paths written as URLs: what is taken, what is refused and why.
class PortUrlTest : public QObject {
    Q_OBJECT

private slots:
    void goodUrlsAreTaken_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("written");
        QTest::newRow("raw") << "tcp://192.168.1.20:7000" << int(PortScheme::Tcp) << "192.168.1.20" << 7000
                             << "tcp://192.168.1.20:7000";
        QTest::newRow("rfc2217") << "rfc2217://reader-host:7001" << int(PortScheme::Rfc2217) << "reader-host" << 7001
                                 << "rfc2217://reader-host:7001";
        QTest::newRow("scheme in capitals")
            << "TCP://localhost:1" << int(PortScheme::Tcp) << "localhost" << 1 << "tcp://localhost:1";
        QTest::newRow("IPv6") << "tcp://[::1]:65535" << int(PortScheme::Tcp) << "::1" << 65535 << "tcp://[::1]:65535";
    }
    void goodUrlsAreTaken()
    {
        QFETCH(QString, text);
        QFETCH(int, scheme);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, written);
        QVERIFY(IsPortUrl(text));
        const ParsedPortUrl parsed = ParsePortUrl(text);
        QVERIFY2(parsed.url, qPrintable(parsed.problem));
        QCOMPARE(int(parsed.url->scheme), scheme);
        QCOMPARE(parsed.url->host, host);
        QCOMPARE(int(parsed.url->port), port);
        QCOMPARE(PortUrlText(*parsed.url), written);
    }

    void malformedUrlsAreRefusedWithWhatIsWrong_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::newRow("no port") << "tcp://reader-host"
                                 << "no port";
        QTest::newRow("colon, no port") << "tcp://reader-host:"
                                        << "no port";
        QTest::newRow("port zero") << "tcp://reader-host:0"
                                   << "port 0 is out of range 1-65535";
        QTest::newRow("port too big") << "rfc2217://reader-host:65536"
                                      << "port 65536 is out of range 1-65535";
        QTest::newRow("port not a number") << "tcp://reader-host:telnet"
                                           << "port \"telnet\" is not a number";
        QTest::newRow("negative port") << "tcp://reader-host:-1"
                                       << "is not a number";
        QTest::newRow("unknown scheme") << "ssh://reader-host:22"
                                        << "unknown scheme \"ssh\"";
        QTest::newRow("empty host") << "tcp://:7000"
                                    << "no host";
        QTest::newRow("nothing after the scheme") << "rfc2217://"
                                                  << "no host";
        QTest::newRow("a path after the port") << "tcp://reader-host:7000/dev/ttyS0"
                                               << "is not a number";
        QTest::newRow("bad host") << "tcp://read er:7000"
                                  << "no host name or address";
        QTest::newRow("IPv6 unclosed") << "tcp://[::1:7000"
                                       << "no closing ]";
    }
    void malformedUrlsAreRefusedWithWhatIsWrong()
    {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QVERIFY(IsPortUrl(text));
        const ParsedPortUrl parsed = ParsePortUrl(text);
        QVERIFY(!parsed.url);
        QVERIFY2(parsed.problem.contains(what), qPrintable(parsed.problem));
        QVERIFY2(parsed.problem.contains(text), qPrintable(parsed.problem));
        QVERIFY2(parsed.problem.contains("tcp://HOST:PORT"), qPrintable(parsed.problem));
    }

    // A malformed URL is refused before anything is opened, and the
    // operator's text says what is wrong.
    void openerRefusesMalformedUrl()
    {
        const OpenedPort opened = OpenReaderPort("tcp://reader-host", "115200,n,8,1");
        QVERIFY(!opened.port);
        QCOMPARE(opened.failure.problem, OpenProblem::BadAddress);
        const QString text = OpenFailureText(opened.failure);
        QVERIFY2(text.contains("tcp://reader-host") && text.contains("no port"), qPrintable(text));
    }

    void devicePathsAreNoUrls_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("tty") << "/dev/ttyUSB0";
        QTest::newRow("by-id") << "/dev/serial/by-id/usb-FTDI_FT232R:1-if00-port0";
        QTest::newRow("relative with colon") << "ttyS0:1";
    }
    void devicePathsAreNoUrls()
    {
        QFETCH(QString, path);
        QVERIFY(!IsPortUrl(path));
    }
};

QTEST_GUILESS_MAIN(PortUrlTest)
#include "tst_port_url.moc"
