#include "link/Frame.h"

#include <QTest>

using kavrel::link::ByteToHex;
using kavrel::link::CalcChecksum;
using kavrel::link::CheckReply;
using kavrel::link::CR;
using kavrel::link::FrameBytesText;
using kavrel::link::ReplyFrame;
using kavrel::link::SOH;

class FrameTest : public QObject {
    Q_OBJECT

private slots:
    void requestChecksum_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("checksum");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("S") << QByteArray("S") << 0x52 << QByteArray::fromHex("015335320D");
        QTest::newRow("V") << QByteArray("V") << 0x57 << QByteArray::fromHex("015635370D");
        QTest::newRow("G") << QByteArray("G") << 0x46 << QByteArray::fromHex("014734360D");
    }
    void requestChecksum()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, checksum);
        QFETCH(QByteArray, frame);
        const auto value = CalcChecksum(text.constData(), int(text.size()));
        QCOMPARE(int(value), checksum);
        const auto hex = ByteToHex(value);
        QCOMPARE(SOH + text + QByteArray(hex.data(), 2) + CR, frame);
        QVERIFY(CheckReply(frame.constData(), int(frame.size())));
    }

    void byteToHex_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("4F") << 0x4F << QByteArray("4F");
        QTest::newRow("0A") << 0x0A << QByteArray("0A");
        QTest::newRow("A0") << 0xA0 << QByteArray("A0");
        QTest::newRow("00") << 0x00 << QByteArray("00");
        QTest::newRow("FF") << 0xFF << QByteArray("FF");
    }
    void byteToHex()
    {
        QFETCH(int, value);
        QFETCH(QByteArray, hex);
        const auto chars = ByteToHex(std::uint8_t(value));
        QCOMPARE(QByteArray(chars.data(), 2), hex);
    }

    void checkReply_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("passes");
        QTest::newRow("empty body") << QByteArray::fromHex("0230320D") << true;
        QTest::newRow("G00") << QByteArray::fromHex("0247303034350D") << true;
        QTest::newRow("checksum 4F in upper case") << QByteArray("\x02"
                                                                 "M4F\r")
                                                   << true;
        QTest::newRow("checksum 4F in lower case") << QByteArray("\x02"
                                                                 "M4f\r")
                                                   << false;
        QTest::newRow("swapped checksum") << QByteArray("\x02"
                                                        "G0054\r")
                                          << false;
        QTest::newRow("STX CR") << QByteArray("\x02\r") << false;
        QTest::newRow("STX one character CR") << QByteArray("\x02"
                                                            "0\r")
                                              << false;
        QTest::newRow("checksum without the STX") << QByteArray("\x02"
                                                                "G0047\r")
                                                  << false;
    }
    void checkReply()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, passes);
        QCOMPARE(CheckReply(frame.constData(), int(frame.size())), passes);
    }

    void replyFrameIsWhatTheCheckAccepts()
    {
        QCOMPARE(ReplyFrame(""), QByteArray::fromHex("0230320D"));
        QCOMPARE(ReplyFrame("G00"), QByteArray::fromHex("0247303034350D"));
        const QByteArray frame = ReplyFrame("S12345678");
        QCOMPARE(frame.size(), 13);
        QVERIFY(CheckReply(frame.constData(), int(frame.size())));
    }

    // Frames as the frames category and the emulator's log show them.
    void framesAsText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("a request") << QByteArray::fromHex("015335320D") << "01 53 35 32 0D  <SOH>S52<CR>";
        QTest::newRow("a reply") << ReplyFrame("G00") << "02 47 30 30 34 35 0D  <STX>G0045<CR>";
        QTest::newRow("bytes a terminal would act on")
            << QByteArray::fromHex("1B5B324A7FFF") << "1B 5B 32 4A 7F FF  .[2J..";
        QTest::newRow("nothing") << QByteArray() << "(nothing)";
    }
    void framesAsText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(FrameBytesText(bytes), text);
    }
};

QTEST_APPLESS_MAIN(FrameTest)
#include "tst_frame.moc"
