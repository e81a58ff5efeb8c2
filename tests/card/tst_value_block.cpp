#include "card/ValueBlock.h"

#include <QTest>

using kavrel::card::DecodeValueBlock;
using kavrel::card::EncodeValueBlock;
using kavrel::card::ValueBlockDecoding;

class ValueBlockTest : public QObject {
    Q_OBJECT

private slots:
    void encodeAndDecode_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("datasheet: 1234567 at 17") << 1234567 << 17 << QByteArray("87D612007829EDFF87D6120011EE11EE");
        QTest::newRow("zero at 0") << 0 << 0 << QByteArray("00000000FFFFFFFF0000000000FF00FF");
        QTest::newRow("minus one at 255") << -1 << 255 << QByteArray("FFFFFFFF00000000FFFFFFFFFF00FF00");
        QTest::newRow("largest") << 2147483647 << 4 << QByteArray("FFFFFF7F00000080FFFFFF7F04FB04FB");
        QTest::newRow("smallest") << (-2147483647 - 1) << 4 << QByteArray("00000080FFFFFF7F0000008004FB04FB");
    }
    void encodeAndDecode()
    {
        QFETCH(int, value);
        QFETCH(int, address);
        QFETCH(QByteArray, hex);
        const QByteArray bytes = QByteArray::fromHex(hex);
        QCOMPARE(EncodeValueBlock({value, std::uint8_t(address)}).hex(), hex);
        const ValueBlockDecoding decoded = DecodeValueBlock(bytes);
        QVERIFY2(decoded.valid, qPrintable(decoded.problem));
        QCOMPARE(decoded.block.value, value);
        QCOMPARE(int(decoded.block.address), address);
    }

    void notAValueBlock_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        const QByteArray good = QByteArray::fromHex("87D612007829EDFF87D6120011EE11EE");
        const auto flipped = [&](int position) {
            QByteArray bytes = good;
            bytes[position] = char(bytes[position] ^ 0x01);
            return bytes;
        };
        QTest::newRow("15 bytes") << good.left(15) << "a block is 16 bytes, not 15";
        QTest::newRow("inverted value off") << flipped(5) << "the three copies of the value disagree";
        QTest::newRow("third value off") << flipped(11) << "the three copies of the value disagree";
        QTest::newRow("first value off") << flipped(0) << "the three copies of the value disagree";
        QTest::newRow("inverted address off") << flipped(13) << "the four copies of the address disagree";
        QTest::newRow("last address off") << flipped(15) << "the four copies of the address disagree";
        QTest::newRow("transport trailer")
            << QByteArray::fromHex("FFFFFFFFFFFFFF078069FFFFFFFFFFFF") << "the three copies of the value disagree";
        QTest::newRow("all zeros") << QByteArray(16, '\0') << "the three copies of the value disagree";
    }
    void notAValueBlock()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        const ValueBlockDecoding decoded = DecodeValueBlock(bytes);
        QVERIFY(!decoded.valid);
        QCOMPARE(decoded.problem, problem);
    }
};

QTEST_APPLESS_MAIN(ValueBlockTest)
#include "tst_value_block.moc"
