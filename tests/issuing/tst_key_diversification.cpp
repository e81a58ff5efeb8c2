#include "issuing/KeyDiversification.h"

#include <QTest>

using kavrel::card::Key;
using kavrel::issuing::DiversifiedKey;
using kavrel::issuing::DiversifyAes128;
using kavrel::issuing::KeyType;
using kavrel::issuing::MasterKey;

namespace {

const MasterKey Master = *MasterKey::FromHex("00112233445566778899AABBCCDDEEFF");

} // namespace

// Every card's own keys from a site's master key. The expected values of the
// short messages were computed apart from this code, with the subkeys derived
// by the doubling of the CMAC standard.
class KeyDiversificationTest : public QObject {
    Q_OBJECT

private slots:
    void diversifiesAsTheApplicationNoteDoes_data()
    {
        QTest::addColumn<QByteArray>("m");
        QTest::addColumn<QByteArray>("diversified");
        QTest::newRow("the application note's own example")
            << QByteArray("04782E21801D803042F54E585020416275") << QByteArray("A8DD63A3B89D54B37CA802473FDA9175");
        // Shorter than 15 bytes: padded to two blocks, where a plain CMAC of
        // 0x01 || M would pad to one (BB5351714616990953AAEBE3FBE5580C).
        QTest::newRow("4-byte UID, sector 1, key A, system 4B41")
            << QByteArray("1A2B3C4D01604B41") << QByteArray("E2D73B712BBF64A4A00C288C0505CF81");
        QTest::newRow("7-byte UID, sector 2, key B, no system")
            << QByteArray("041122334455660261") << QByteArray("565ABDC9C7A254C93FC8815A243DFA5A");
    }
    void diversifiesAsTheApplicationNoteDoes()
    {
        QFETCH(QByteArray, m);
        QFETCH(QByteArray, diversified);
        QCOMPARE(DiversifyAes128(Master, QByteArray::fromHex(m)).toHex().toUpper(), diversified);
    }

    // The card's key is the first six bytes, of M made from the UID, the
    // sector, the key type and the system bytes.
    void aCardKeyIsTheFirstSixBytesOfItsMessage()
    {
        const Key key
            = DiversifiedKey(Master, QByteArray::fromHex("1A2B3C4D"), 1, KeyType::A, QByteArray::fromHex("4B41"));
        QCOMPARE(key.hex(), QByteArray("E2D73B712BBF"));
        QCOMPARE(DiversifiedKey(Master, QByteArray::fromHex("04112233445566"), 2, KeyType::B, {}).hex(),
                 QByteArray("565ABDC9C7A2"));
        QVERIFY(DiversifiedKey(Master, QByteArray::fromHex("1A2B3C4D"), 1, KeyType::B, QByteArray::fromHex("4B41"))
                != key);
        QVERIFY(DiversifiedKey(Master, QByteArray::fromHex("1A2B3C4E"), 1, KeyType::A, QByteArray::fromHex("4B41"))
                != key);
    }
};

QTEST_APPLESS_MAIN(KeyDiversificationTest)
#include "tst_key_diversification.moc"
