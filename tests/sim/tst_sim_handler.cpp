#include "sim/CommandHandler.h"
#include "tests/support/KeyValues.h"

#include <QTest>

using kavrel::card::Key;
using kavrel::sim::Card;
using kavrel::sim::Handled;
using kavrel::sim::ReaderIdentity;

namespace {

const ReaderIdentity Identity{"SN123456", "VERSION 16 CHARS"};
const QByteArray Uid = QByteArray::fromHex("CAFE0102");
const QByteArray Block0 = "CAFE0102371802000000000000000000";
const QByteArray Data = "00112233445566778899AABBCCDDEEFF";
const QByteArray KeyText = "FFFFFFFFFFFF";
const Key AnyKey = KeyOf(KeyText);
const QByteArray OtherKey = "A0A1A2A3A4A5";
const QByteArray Tail = "AD8522DFCEBBCADDBACE";

QByteArray zeros(int blocks)
{
    return QByteArray(32 * blocks, '0');
}

} // namespace

// Command bodies in, reply bodies out, on a fresh card.
class SimHandlerTest : public QObject {
    Q_OBJECT

private slots:
    void replies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("S") << QByteArray("S") << QByteArray("SSN123456");
        QTest::newRow("V") << QByteArray("V") << QByteArray("VVERSION 16 CHARS");
        QTest::newRow("G") << QByteArray("G") << QByteArray("G00CAFE0102");
        QTest::newRow("H60 data block") << "H60" + KeyText + "04"
                                        << "H00" + zeros(1);
        QTest::newRow("H60 block 0") << "H60" + KeyText + "00"
                                     << "H00" + Block0;
        QTest::newRow("H60 trailer") << "H60" + KeyText + "07" << QByteArray("H00000000000000FF078069FFFFFFFFFFFF");
        QTest::newRow("H60 last trailer")
            << "H60" + KeyText + "FF" << QByteArray("H00000000000000FF078069FFFFFFFFFFFF");
        QTest::newRow("H60 lower-case key") << QByteArray("H60ffffffffffff04") << "H00" + zeros(1);
        QTest::newRow("I60 block write") << "I60" + KeyText + "04" + Data << "I00" + Data;
        QTest::newRow("I60 lower-case data") << "I60" + KeyText + "04" + Data.toLower() << "I00" + Data;
        QTest::newRow("I60 trailer write") << "I60" + KeyText + "07" + OtherKey + "FF078069FFFFFFFFFFFF"
                                           << QByteArray("I00000000000000FF078069FFFFFFFFFFFF");
        QTest::newRow("I60 trailer write, default tail")
            << "I60" + KeyText + "07" + KeyText + Tail << "I00000000000000" + Tail;
        QTest::newRow("N60 sector 0") << "N60" + KeyText + "00"
                                      << "N00" + Block0 + zeros(2);
        QTest::newRow("N60 sector 1") << "N60" + KeyText + "01"
                                      << "N00" + zeros(3);
        QTest::newRow("N60 sector 32") << "N60" + KeyText + "20"
                                       << "N00" + zeros(15);
        QTest::newRow("N60 sector 39") << "N60" + KeyText + "27"
                                       << "N00" + zeros(15);
        QTest::newRow("O60 one sector from 0") << "O60" + KeyText + "0001"
                                               << "O00" + Block0 + zeros(2);
        QTest::newRow("O60 three from 1") << "O60" + KeyText + "0103"
                                          << "O00" + zeros(9);
        QTest::newRow("O60 ten from 22") << "O60" + KeyText + "160A"
                                         << "O00" + zeros(30);
    }
    void replies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, reply);
        Card card(Uid);
        const Handled handled = HandleCommand(body, Identity, &card);
        QCOMPARE(handled.reply.body(), reply);
    }

    void writesLand()
    {
        Card card(Uid);
        HandleCommand("I60" + KeyText + "85" + Data, Identity, &card);
        QCOMPARE(card.block(0x85), QByteArray::fromHex(Data));
        QCOMPARE(HandleCommand("H60" + KeyText + "85", Identity, &card).reply.body(), "H00" + Data);
        // Block 85 hex is block 5 of sector 32 (blocks 80-8F hex).
        QCOMPARE(HandleCommand("N60" + KeyText + "20", Identity, &card).reply.body(),
                 "N00" + zeros(5) + Data + zeros(9));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("H60 wrong key") << "H60" + OtherKey + "04" << QByteArray("H02");
        QTest::newRow("I60 wrong key") << "I60" + OtherKey + "04" + Data << QByteArray("I02");
        QTest::newRow("I60 trailer, wrong key") << "I60" + OtherKey + "07" + KeyText + Tail << QByteArray("I02");
        QTest::newRow("N60 wrong key") << "N60" + OtherKey + "01" << QByteArray("N02");
        QTest::newRow("O60 wrong key") << "O60" + OtherKey + "0103" << QByteArray("O02");
        QTest::newRow("I60 manufacturer block") << "I60" + KeyText + "00" + Data << QByteArray("I03");
        QTest::newRow("empty body") << QByteArray() << QByteArray("?05");
        QTest::newRow("unknown letter") << QByteArray("X") << QByteArray("X05");
        QTest::newRow("lower-case letter") << QByteArray("s") << QByteArray("s05");
        QTest::newRow("control byte as letter") << QByteArray("\x02S") << QByteArray("?05");
        QTest::newRow("S with more") << QByteArray("S1") << QByteArray("S05");
        QTest::newRow("V with more") << QByteArray("VV") << QByteArray("V05");
        QTest::newRow("G with more") << QByteArray("G0") << QByteArray("G05");
        QTest::newRow("H60 short key") << QByteArray("H60FFF04") << QByteArray("H05");
        QTest::newRow("H60 key B code") << "H61" + KeyText + "04" << QByteArray("H05");
        QTest::newRow("H60 non-hex key") << QByteArray("H60FFFFFFFFFFFG04") << QByteArray("H05");
        QTest::newRow("H60 non-hex address") << "H60" + KeyText + "0X" << QByteArray("H05");
        QTest::newRow("H60 address 256") << "H60" + KeyText + "100" << QByteArray("H05");
        QTest::newRow("I60 short data") << "I60" + KeyText + "04" + Data.left(31) << QByteArray("I05");
        QTest::newRow("I60 long data") << "I60" + KeyText + "04" + Data + "0" << QByteArray("I05");
        QTest::newRow("I60 non-hex data") << "I60" + KeyText + "04" + Data.left(31) + "G" << QByteArray("I05");
        QTest::newRow("I60 trailer, short new key") << "I60" + KeyText + "07FFFF" + Tail << QByteArray("I05");
        QTest::newRow("N60 sector 40") << "N60" + KeyText + "28" << QByteArray("N05");
        QTest::newRow("N60 sector FF") << "N60" + KeyText + "FF" << QByteArray("N05");
        QTest::newRow("N60 without sector") << "N60" + KeyText << QByteArray("N05");
        QTest::newRow("O60 no sectors") << "O60" + KeyText + "0100" << QByteArray("O05");
        QTest::newRow("O60 eleven sectors") << "O60" + KeyText + "000B" << QByteArray("O05");
        QTest::newRow("O60 past sector 31") << "O60" + KeyText + "170A" << QByteArray("O05");
        QTest::newRow("O60 large sector") << "O60" + KeyText + "2001" << QByteArray("O05");
        QTest::newRow("O60 without count") << "O60" + KeyText + "01" << QByteArray("O05");
    }
    void refusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, reply);
        Card card(Uid);
        const QByteArray before = card.image();
        const Handled handled = HandleCommand(body, Identity, &card);
        QCOMPARE(handled.reply.body(), reply);
        QCOMPARE(card.image(), before);
        QVERIFY(handled.warning.isEmpty());
    }

    void noCard_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("S still answers") << QByteArray("S") << QByteArray("SSN123456");
        QTest::newRow("V still answers") << QByteArray("V") << QByteArray("VVERSION 16 CHARS");
        QTest::newRow("G") << QByteArray("G") << QByteArray("G01");
        QTest::newRow("H60") << "H60" + KeyText + "04" << QByteArray("H01");
        QTest::newRow("I60") << "I60" + KeyText + "04" + Data << QByteArray("I01");
        QTest::newRow("N60") << "N60" + KeyText + "01" << QByteArray("N01");
        QTest::newRow("O60") << "O60" + KeyText + "0103" << QByteArray("O01");
        QTest::newRow("malformed before no card") << "H60" + KeyText + "4" << QByteArray("H05");
    }
    void noCard()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, reply);
        QCOMPARE(HandleCommand(body, Identity, nullptr).reply.body(), reply);
    }

    void statusOnlyWhereTheLayoutHasOne()
    {
        Card card(Uid);
        QVERIFY(HandleCommand("S", Identity, &card).reply.status.isEmpty());
        QVERIFY(HandleCommand("V", Identity, &card).reply.status.isEmpty());
        QCOMPARE(HandleCommand("G", Identity, &card).reply.status, QByteArray("00"));
        QCOMPARE(HandleCommand("S1", Identity, &card).reply.status, QByteArray("05"));
    }

    void inconsistentTrailerWarnsAndLocks()
    {
        Card card(Uid);
        const Handled write = HandleCommand("I60" + KeyText + "07" + OtherKey + Tail, Identity, &card);
        QCOMPARE(write.reply.body(), "I00000000000000" + Tail);
        QVERIFY(write.warning.contains(QStringLiteral("sector 1")));
        QVERIFY(write.warning.contains(QStringLiteral("AD 85 22")));
        QCOMPARE(HandleCommand("H60" + OtherKey + "04", Identity, &card).reply.body(), QByteArray("H04"));
        QCOMPARE(HandleCommand("O60" + KeyText + "0003", Identity, &card).reply.body(), QByteArray("O04"));
        QCOMPARE(HandleCommand("H60" + KeyText + "08", Identity, &card).reply.body(), "H00" + zeros(1));
        // A consistent trailer write gives no warning.
        QVERIFY(HandleCommand("I60" + KeyText + "0B" + OtherKey + "FF078069FFFFFFFFFFFF", Identity, &card)
                    .warning.isEmpty());
    }

    void keyChangeThenNewKey()
    {
        Card card(Uid);
        HandleCommand("I60" + KeyText + "07" + OtherKey + "FF078069FFFFFFFFFFFF", Identity, &card);
        QCOMPARE(HandleCommand("H60" + KeyText + "04", Identity, &card).reply.body(), QByteArray("H02"));
        QCOMPARE(HandleCommand("I60" + OtherKey + "04" + Data, Identity, &card).reply.body(), "I00" + Data);
        QCOMPARE(HandleCommand("N60" + OtherKey + "01", Identity, &card).reply.body(), "N00" + Data + zeros(2));
    }
};

QTEST_GUILESS_MAIN(SimHandlerTest)
#include "tst_sim_handler.moc"
