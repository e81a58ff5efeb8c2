#include "link/ComPortOption.h"

#include <QTest>

using kavrel::link::LineMode;
using kavrel::link::ParseLineMode;
using kavrel::link::TelnetEscaped;
using kavrel::link::TelnetReceiver;

// The telnet COM-PORT option on byte tables: what the client sends, how the
// server's bytes split into line data and answers, and when the settings count
// as confirmed.
class ComPortOptionTest : public QObject {
    Q_OBJECT

    static QByteArray hex(const char *text) { return QByteArray::fromHex(text); }
    static QByteArray confirmation(int setting, const QByteArray &value)
    {
        return hex("fffa2c") + char(setting + 100) + TelnetEscaped(value) + hex("fff0");
    }
    static QByteArray allConfirmed(const QByteArray &baud = hex("0001c200"))
    {
        return confirmation(1, baud) + confirmation(2, hex("08")) + confirmation(3, hex("01"))
            + confirmation(4, hex("01")) + confirmation(5, hex("01"));
    }

private slots:
    void dataIsEscaped_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("escaped");
        QTest::newRow("nothing") << QByteArray() << QByteArray();
        QTest::newRow("a request frame") << QByteArray("\x01S52\r") << QByteArray("\x01S52\r");
        QTest::newRow("one FF") << hex("ff") << hex("ffff");
        QTest::newRow("FF pair between data") << hex("41ffff42") << hex("41ffffffff42");
        QTest::newRow("FE and F0 stay") << hex("fef0fa") << hex("fef0fa");
    }
    void dataIsEscaped()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, escaped);
        QCOMPARE(TelnetEscaped(data), escaped);
        TelnetReceiver receiver;
        QCOMPARE(receiver.take(escaped).data, data);
    }

    void requestsSetTheModeWithoutFlowControl_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("requests");
        QTest::newRow("115200 8N1") << "115200,n,8,1"
                                    << hex("fffb2c"
                                           "fffa2c010001c200fff0"
                                           "fffa2c0208fff0"
                                           "fffa2c0301fff0"
                                           "fffa2c0401fff0"
                                           "fffa2c0501fff0");
        // 0x0000FF00 carries an FF, which goes doubled inside the option.
        QTest::newRow("65280 7E2") << "65280,e,7,2"
                                   << hex("fffb2c"
                                          "fffa2c010000ffff00fff0"
                                          "fffa2c0207fff0"
                                          "fffa2c0303fff0"
                                          "fffa2c0402fff0"
                                          "fffa2c0501fff0");
    }
    void requestsSetTheModeWithoutFlowControl()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, requests);
        const auto line = ParseLineMode(mode);
        QVERIFY(line);
        QCOMPARE(ComPortRequests(*line).toHex(' '), requests.toHex(' '));
    }

    void serverBytesSplitIntoDataAndAnswers_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("plain frame") << QList<QByteArray>{QByteArray("\x02S1\r")} << QByteArray("\x02S1\r")
                                     << QByteArray();
        QTest::newRow("doubled FF") << QList<QByteArray>{hex("41ffff42")} << hex("41ff42") << QByteArray();
        QTest::newRow("doubled FF split across reads")
            << QList<QByteArray>{hex("41ff"), hex("ff42")} << hex("41ff42") << QByteArray();
        QTest::newRow("DO COM-PORT answers the WILL already sent")
            << QList<QByteArray>{hex("fffd2c")} << QByteArray() << QByteArray();
        QTest::newRow("DO echo refused") << QList<QByteArray>{hex("fffd01")} << QByteArray() << hex("fffc01");
        QTest::newRow("WILL echo refused") << QList<QByteArray>{hex("fffb01")} << QByteArray() << hex("fffe01");
        QTest::newRow("unknown option refused")
            << QList<QByteArray>{hex("fffb18fffd1f")} << QByteArray() << hex("fffe18fffc1f");
        QTest::newRow("DONT and WONT need no answer")
            << QList<QByteArray>{hex("fffe01fffc01")} << QByteArray() << QByteArray();
        QTest::newRow("binary agreed both ways")
            << QList<QByteArray>{hex("fffd00fffb00")} << QByteArray() << hex("fffb00fffd00");
        QTest::newRow("an option asked twice is answered once")
            << QList<QByteArray>{hex("fffd01"), hex("fffd01")} << QByteArray() << hex("fffc01");
        QTest::newRow("ser2net's greeting") << QList<QByteArray>{hex("fffb03fffd03fffb01fffe01fffd00fffb00fffd2c")}
                                            << QByteArray() << hex("fffd03fffb03fffe01fffb00fffd00");
        QTest::newRow("command split across reads")
            << QList<QByteArray>{hex("41ff"), hex("fd"), hex("0142")} << hex("4142") << hex("fffc01");
        QTest::newRow("subnegotiation inside data")
            << QList<QByteArray>{hex("41fffa2c6b00fff042")} << hex("4142") << QByteArray();
        QTest::newRow("other option's subnegotiation ignored")
            << QList<QByteArray>{hex("41fffa1800ffff41fff042")} << hex("4142") << QByteArray();
        QTest::newRow("NOP and go-ahead carry nothing")
            << QList<QByteArray>{hex("41fff1fff942")} << hex("4142") << QByteArray();
    }
    void serverBytesSplitIntoDataAndAnswers()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, answer);
        TelnetReceiver receiver;
        QByteArray gotData;
        QByteArray gotAnswer;
        for (const QByteArray &chunk : chunks) {
            const auto taken = receiver.take(chunk);
            gotData += taken.data;
            gotAnswer += taken.answer;
        }
        QCOMPARE(gotData.toHex(' '), data.toHex(' '));
        QCOMPARE(gotAnswer.toHex(' '), answer.toHex(' '));
        QVERIFY(!receiver.comPortRefused());
    }

    void settingsCountWhenConfirmedAsAsked_data()
    {
        QTest::addColumn<QByteArray>("fromServer");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("mismatch");
        QTest::newRow("all as asked") << allConfirmed() << true << "";
        QTest::newRow("as asked, split by data")
            << (allConfirmed().left(10) + "x" + allConfirmed().mid(10)) << true << "";
        QTest::newRow("one missing") << allConfirmed().left(allConfirmed().size() - 7) << false << "";
        QTest::newRow("baud rate refused")
            << allConfirmed(hex("00002580")) << true << "baud rate 9600 in place of 115200";
        QTest::newRow("hardware flow control")
            << (allConfirmed().left(allConfirmed().size() - 7) + confirmation(5, hex("03"))) << true
            << "flow control code 3 in place of 1";
        QTest::newRow("value cut short") << (allConfirmed(hex("c200"))) << true << "baud rate 194 0 in place of 115200";
    }
    void settingsCountWhenConfirmedAsAsked()
    {
        QFETCH(QByteArray, fromServer);
        QFETCH(bool, answered);
        QFETCH(QString, mismatch);
        TelnetReceiver receiver;
        const auto taken = receiver.take(fromServer);
        QVERIFY(!taken.data.contains(char(0xff)));
        const auto got = ComPortMismatch(receiver, LineMode{});
        QCOMPARE(bool(got), answered);
        if (got)
            QCOMPARE(*got, mismatch);
    }

    void serverRefusingTheOptionIsSeen_data()
    {
        QTest::addColumn<QByteArray>("fromServer");
        QTest::newRow("DONT COM-PORT") << hex("fffe2c");
        QTest::newRow("WONT COM-PORT") << hex("fffc2c");
    }
    void serverRefusingTheOptionIsSeen()
    {
        QFETCH(QByteArray, fromServer);
        TelnetReceiver receiver;
        QVERIFY(receiver.take(fromServer).answer.isEmpty());
        QVERIFY(receiver.comPortRefused());
    }
};

QTEST_GUILESS_MAIN(ComPortOptionTest)
#include "tst_com_port_option.moc"
