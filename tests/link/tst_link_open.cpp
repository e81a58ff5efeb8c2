#include "link/LineMode.h"
#include "link/ReaderLink.h"
#include "tests/link/ScriptedPort.h"

#include <QTest>

#include <map>

using kavrel::link::Cancellation;
using kavrel::link::CommMode;
using kavrel::link::LineMode;
using kavrel::link::LineModeText;
using kavrel::link::ModeCommandText;
using kavrel::link::OpenedPort;
using kavrel::link::OpenProblem;
using kavrel::link::ParseLineMode;
using kavrel::link::ReaderLineMode;
using kavrel::link::ReaderLink;

Q_DECLARE_METATYPE(kavrel::link::LineMode)

// The open/close rules, on fake devices: which device is asked for, and when
// the open one is let go.
class LinkOpenTest : public QObject {
    Q_OBJECT

    std::map<QString, FakeLine> lines;
    QStringList opened;
    QStringList refused;
    QStringList modes;
    std::unique_ptr<ReaderLink> link;

private slots:
    void init()
    {
        lines.clear();
        opened.clear();
        refused.clear();
        modes.clear();
        link = std::make_unique<ReaderLink>(
            [this](const QString &path, const QString &mode, const Cancellation &) -> OpenedPort {
                opened.append(path);
                modes.append(mode);
                if (refused.contains(path))
                    return {nullptr, {path, OpenProblem::NoSuchDevice, {}, {}, {}}};
                lines[path].closed = false;
                return {std::make_unique<ScriptedPort>(lines[path]), {}};
            });
    }
    void cleanup() { link.reset(); }

    void sameDeviceIsReusedWithoutTouchingIt()
    {
        QVERIFY(!link->open("/dev/ttyS2"));
        QVERIFY(!link->open("/dev/ttyS2", "garbage"));
        QCOMPARE(opened, QStringList{"/dev/ttyS2"});
        QCOMPARE(modes, QStringList{CommMode});
        QCOMPARE(link->devicePath(), QString("/dev/ttyS2"));
    }

    void anotherDeviceClosesTheOpenOneFirst()
    {
        QVERIFY(!link->open("/dev/ttyS2"));
        refused.append("/dev/ttyUSB0");
        const auto failure = link->open("/dev/ttyUSB0");
        QVERIFY(failure);
        QCOMPARE(failure->problem, OpenProblem::NoSuchDevice);
        QVERIFY(lines["/dev/ttyS2"].closed);
        QVERIFY(!link->isOpen());
        QVERIFY(link->devicePath().isEmpty());

        QVERIFY(!link->open("/dev/ttyS2"));
        QCOMPARE(opened, (QStringList{"/dev/ttyS2", "/dev/ttyUSB0", "/dev/ttyS2"}));
        QVERIFY(!lines["/dev/ttyS2"].closed);
    }

    void failedOpenIsTriedAgain()
    {
        refused.append("/dev/ttyS3");
        QVERIFY(link->open("/dev/ttyS3"));
        refused.clear();
        QVERIFY(!link->open("/dev/ttyS3"));
        QCOMPARE(opened, (QStringList{"/dev/ttyS3", "/dev/ttyS3"}));
    }

    void failureWithoutADeviceNamesTheOneAskedFor()
    {
        link = std::make_unique<ReaderLink>(
            [](const QString &, const QString &, const Cancellation &) { return OpenedPort{}; });
        const auto failure = link->open("/dev/ttyACM0");
        QVERIFY(failure);
        QCOMPARE(failure->devicePath, QString("/dev/ttyACM0"));
        QVERIFY(OpenFailureText(*failure).contains("/dev/ttyACM0"));
    }

    void closingWithNothingOpenDoesNothing()
    {
        link->close();
        QVERIFY(!link->open("/dev/ttyS1"));
        link->close();
        QVERIFY(lines["/dev/ttyS1"].closed);
        link->close();
        QCOMPARE(opened, QStringList{"/dev/ttyS1"});
    }

    void modeText_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("baud");
        QTest::newRow("the reader's mode") << "115200,n,8,1" << true << 115200;
        QTest::newRow("upper-case parity") << "9600,N,8,1" << true << 9600;
        QTest::newRow("missing stop bits") << "115200,n,8" << false << 0;
        QTest::newRow("unknown parity") << "115200,x,8,1" << false << 0;
        QTest::newRow("nine data bits") << "115200,n,9,1" << false << 0;
    }
    void modeText()
    {
        QFETCH(QString, mode);
        QFETCH(bool, valid);
        QFETCH(int, baud);
        const auto line = ParseLineMode(mode);
        QCOMPARE(line.has_value(), valid);
        if (valid) {
            QCOMPARE(line->baudRate, baud);
            QCOMPARE(line->parity, QSerialPort::NoParity);
            QCOMPARE(line->dataBits, QSerialPort::Data8);
            QCOMPARE(line->stopBits, QSerialPort::OneStop);
            QCOMPARE(line->flowControl, QSerialPort::NoFlowControl);
        }
    }

    // Both texts of a line are made from its value, and the mode command's
    // reads back as the same value.
    void lineTexts_data()
    {
        QTest::addColumn<LineMode>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("command");
        QTest::newRow("the reader's line") << ReaderLineMode << "115200 8N1"
                                           << "115200,n,8,1";
        QTest::newRow("9600 7E2") << LineMode{9600, QSerialPort::EvenParity, QSerialPort::Data7, QSerialPort::TwoStop}
                                  << "9600 7E2"
                                  << "9600,e,7,2";
        QTest::newRow("odd parity, RTS/CTS") << LineMode{19200, QSerialPort::OddParity, QSerialPort::Data8,
                                                         QSerialPort::OneStop, QSerialPort::HardwareControl}
                                             << "19200 8O1 RTS/CTS"
                                             << "19200,o,8,1";
    }
    void lineTexts()
    {
        QFETCH(LineMode, mode);
        QFETCH(QString, text);
        QFETCH(QString, command);
        QCOMPARE(LineModeText(mode), text);
        QCOMPARE(ModeCommandText(mode), command);
        LineMode withoutFlow = mode;
        withoutFlow.flowControl = QSerialPort::NoFlowControl;
        QCOMPARE(ParseLineMode(command), std::optional(withoutFlow));
    }
};

QTEST_APPLESS_MAIN(LinkOpenTest)
#include "tst_link_open.moc"
