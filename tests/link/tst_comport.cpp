#include "ComPort.h"
#include "LineMode.h"
#include "ScriptedPort.h"

#include <QTest>

#include <map>

// The open/close rules, on fake devices: which device is asked for, and when
// the open one is let go.
class ComPortTest : public QObject {
    Q_OBJECT

    std::map<int, FakeLine> lines;
    QList<int> opened;
    QList<int> refused;
    QStringList modes;

private slots:
    void init()
    {
        lines.clear();
        opened.clear();
        refused.clear();
        modes.clear();
        UsePortOpener([this](int portNo, const QString &mode) -> std::unique_ptr<ReaderPort> {
            opened.append(portNo);
            modes.append(mode);
            if (refused.contains(portNo))
                return nullptr;
            lines[portNo].closed = false;
            return std::make_unique<ScriptedPort>(lines[portNo]);
        });
    }
    void cleanup()
    {
        CloseComPort();
        UsePortOpener({});
    }

    void samePortIsReusedWithoutTouchingTheDevice()
    {
        QVERIFY(OpenComPort(3, CommMode));
        QVERIFY(OpenComPort(3, "garbage"));
        QCOMPARE(opened, QList<int>{3});
        QCOMPARE(modes, QStringList{CommMode});
        QCOMPARE(OpenPortNo(), 3);
    }

    void anotherPortClosesTheOpenOneFirst()
    {
        QVERIFY(OpenComPort(3, CommMode));
        refused.append(5);
        QVERIFY(!OpenComPort(5, CommMode));
        QVERIFY(lines[3].closed);
        QCOMPARE(OpenPortNo(), 0);
        QVERIFY(!ComPortHandle());

        QVERIFY(OpenComPort(3, CommMode));
        QCOMPARE(opened, (QList<int>{3, 5, 3}));
        QVERIFY(!lines[3].closed);
    }

    void failedOpenIsTriedAgain()
    {
        refused.append(4);
        QVERIFY(!OpenComPort(4, CommMode));
        refused.clear();
        QVERIFY(OpenComPort(4, CommMode));
        QCOMPARE(opened, (QList<int>{4, 4}));
    }

    void portNumbersBelowOneNeverOpen_data()
    {
        QTest::addColumn<int>("portNo");
        QTest::newRow("0") << 0;
        QTest::newRow("-1") << -1;
    }
    void portNumbersBelowOneNeverOpen()
    {
        QFETCH(int, portNo);
        QVERIFY(!OpenComPort(portNo, CommMode));
        QVERIFY(opened.isEmpty());
    }

    void closingWithNothingOpenDoesNothing()
    {
        CloseComPort();
        QCOMPARE(OpenPortNo(), 0);
        QVERIFY(OpenComPort(2, CommMode));
        CloseComPort();
        QVERIFY(lines[2].closed);
        CloseComPort();
        QCOMPARE(opened, QList<int>{2});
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
        }
    }
};

QTEST_APPLESS_MAIN(ComPortTest)
#include "tst_comport.moc"
