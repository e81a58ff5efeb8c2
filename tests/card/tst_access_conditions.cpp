#include "card/AccessConditions.h"

#include <QTest>

using kavrel::card::AccessByteCount;
using kavrel::card::AccessBytesConsistent;
using kavrel::card::AccessCondition;
using kavrel::card::AccessConditionSet;
using kavrel::card::AccessGroup;
using kavrel::card::AccessGroupCount;
using kavrel::card::DataAccess;
using kavrel::card::DataBlockRights;
using kavrel::card::DataRights;
using kavrel::card::DecodeAccessBytes;
using kavrel::card::EncodeAccessBytes;
using kavrel::card::KeyADataAccess;
using kavrel::card::KeyATrailerAccess;
using kavrel::card::KeyBReadable;
using kavrel::card::PermanentLocks;
using kavrel::card::PermanentLocksOf;
using kavrel::card::Permission;
using kavrel::card::TrailerAccess;
using kavrel::card::TrailerAccessBytesConsistent;
using kavrel::card::TrailerBlockRights;
using kavrel::card::TrailerGroup;
using kavrel::card::TrailerRights;

Q_DECLARE_METATYPE(Permission)
Q_DECLARE_METATYPE(AccessConditionSet)

namespace {

constexpr auto N = Permission::Never;
constexpr auto A = Permission::KeyA;
constexpr auto B = Permission::KeyB;
constexpr auto AB = Permission::KeyAOrB;

std::uint8_t byteAt(const QByteArray &bytes, int i)
{
    return static_cast<std::uint8_t>(bytes[i]);
}

} // namespace

// Access conditions against the card's published tables, and access bytes
// whose meaning is worked out by hand from the bit layout of bytes 6-8.
class AccessConditionsTest : public QObject {
    Q_OBJECT

private slots:
    void consistency_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<bool>("consistent");
        QTest::newRow("transport FF0780") << QByteArray("FF0780") << true;
        QTest::newRow("read-only data 787788") << QByteArray("787788") << true;
        QTest::newRow("7F0788") << QByteArray("7F0788") << true;
        QTest::newRow("lower case ff0780") << QByteArray("ff0780") << true;
        QTest::newRow("AD8522") << QByteArray("AD8522") << false;
        QTest::newRow("one bit off FF0781") << QByteArray("FF0781") << false;
        QTest::newRow("all zeros") << QByteArray("000000") << false;
        QTest::newRow("five digits") << QByteArray("FF078") << false;
        QTest::newRow("not hexadecimal") << QByteArray("FF07G0") << false;
    }
    void consistency()
    {
        QFETCH(QByteArray, hex);
        QFETCH(bool, consistent);
        QCOMPARE(AccessBytesConsistent(hex), consistent);
        if (hex.size() == 6 && QByteArray::fromHex(hex).size() == 3) {
            const QByteArray bytes = QByteArray::fromHex(hex);
            QCOMPARE(AccessBytesConsistent(byteAt(bytes, 0), byteAt(bytes, 1), byteAt(bytes, 2)), consistent);
            const QByteArray trailer = QByteArray(6, '\xFF') + bytes + QByteArray(7, '\0');
            QCOMPARE(TrailerAccessBytesConsistent(trailer), consistent);
        }
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("accessBytes");
        QTest::addColumn<AccessConditionSet>("conditions");
        QTest::newRow("transport FF0780") << QByteArray::fromHex("FF0780") << AccessConditionSet{0, 0, 0, 0b001};
        QTest::newRow("key B writes trailer 7F0788")
            << QByteArray::fromHex("7F0788") << AccessConditionSet{0, 0, 0, 0b011};
        QTest::newRow("key B writes data 787788")
            << QByteArray::fromHex("787788") << AccessConditionSet{0b100, 0b100, 0b100, 0b011};
        QTest::newRow("value blocks 08778F")
            << QByteArray::fromHex("08778F") << AccessConditionSet{0b110, 0b110, 0b110, 0b011};
        QTest::newRow("read-only group 0 EF0781")
            << QByteArray::fromHex("EF0781") << AccessConditionSet{0b010, 0, 0, 0b001};
        QTest::newRow("key B only group 1 DF05A2")
            << QByteArray::fromHex("DF05A2") << AccessConditionSet{0, 0b011, 0, 0b001};
        QTest::newRow("trailer 000 FF0F00") << QByteArray::fromHex("FF0F00") << AccessConditionSet{0, 0, 0, 0b000};
        QTest::newRow("trailer 010 7F0F08") << QByteArray::fromHex("7F0F08") << AccessConditionSet{0, 0, 0, 0b010};
        QTest::newRow("everything never 00F0FF")
            << QByteArray::fromHex("00F0FF") << AccessConditionSet{0b111, 0b111, 0b111, 0b111};
    }
    void decode()
    {
        QFETCH(QByteArray, accessBytes);
        QFETCH(AccessConditionSet, conditions);
        // Only consistent bytes make sense as a test case.
        QVERIFY(AccessBytesConsistent(byteAt(accessBytes, 0), byteAt(accessBytes, 1), byteAt(accessBytes, 2)));
        QCOMPARE(DecodeAccessBytes(accessBytes), conditions);
        for (int group = 0; group < AccessGroupCount; ++group)
            QCOMPARE(AccessCondition(byteAt(accessBytes, 1), byteAt(accessBytes, 2), group), conditions[group]);
        QCOMPARE(EncodeAccessBytes(conditions).toHex().toUpper(), accessBytes.toHex().toUpper());
    }

    // Short input is refused or read as zeros, never read past its end.
    void shortInput()
    {
        QVERIFY(!TrailerAccessBytesConsistent(QByteArray::fromHex("FFFFFFFFFFFFFF07")));
        QVERIFY(TrailerAccessBytesConsistent(QByteArray::fromHex("FFFFFFFFFFFFFF0780")));
        QCOMPARE(DecodeAccessBytes(QByteArray::fromHex("FF07")), (AccessConditionSet{0, 0, 0, 0}));
        QCOMPARE(DecodeAccessBytes(QByteArray()), (AccessConditionSet{0, 0, 0, 0}));
    }

    // Every one of the 4096 combinations encodes to consistent bytes that
    // decode to the same conditions, and no two share their bytes.
    void encodeRoundTripsEveryCombination()
    {
        QSet<QByteArray> seen;
        for (int packed = 0; packed < 8 * 8 * 8 * 8; ++packed) {
            const AccessConditionSet conditions{packed & 7, packed >> 3 & 7, packed >> 6 & 7, packed >> 9 & 7};
            const QByteArray bytes = EncodeAccessBytes(conditions);
            QCOMPARE(bytes.size(), AccessByteCount);
            QVERIFY(AccessBytesConsistent(byteAt(bytes, 0), byteAt(bytes, 1), byteAt(bytes, 2)));
            QCOMPARE(DecodeAccessBytes(bytes), conditions);
            seen.insert(bytes);
        }
        QCOMPARE(seen.size(), 4096);
    }

    void group_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("blocksInSector");
        QTest::addColumn<int>("group");
        QTest::newRow("small sector, block 0") << 0 << 4 << 0;
        QTest::newRow("small sector, block 2") << 2 << 4 << 2;
        QTest::newRow("small sector, trailer") << 3 << 4 << TrailerGroup;
        QTest::newRow("large sector, block 4") << 4 << 16 << 0;
        QTest::newRow("large sector, block 5") << 5 << 16 << 1;
        QTest::newRow("large sector, block 9") << 9 << 16 << 1;
        QTest::newRow("large sector, block 10") << 10 << 16 << 2;
        QTest::newRow("large sector, block 14") << 14 << 16 << 2;
        QTest::newRow("large sector, trailer") << 15 << 16 << TrailerGroup;
    }
    void group()
    {
        QFETCH(int, block);
        QFETCH(int, blocksInSector);
        QFETCH(int, group);
        QCOMPARE(AccessGroup(block, blocksInSector), group);
    }

    // The card's table of access conditions for data blocks.
    void dataRights_data()
    {
        QTest::addColumn<int>("condition");
        QTest::addColumn<Permission>("read");
        QTest::addColumn<Permission>("write");
        QTest::addColumn<Permission>("increment");
        QTest::addColumn<Permission>("decrement");
        QTest::newRow("000 transport") << 0b000 << AB << AB << AB << AB;
        QTest::newRow("010 read only") << 0b010 << AB << N << N << N;
        QTest::newRow("100 key B writes") << 0b100 << AB << B << N << N;
        QTest::newRow("110 value block") << 0b110 << AB << B << B << AB;
        QTest::newRow("001 value block, decrement only") << 0b001 << AB << N << N << AB;
        QTest::newRow("011 key B only") << 0b011 << B << B << N << N;
        QTest::newRow("101 key B reads") << 0b101 << B << N << N << N;
        QTest::newRow("111 never") << 0b111 << N << N << N << N;
    }
    void dataRights()
    {
        QFETCH(int, condition);
        QFETCH(Permission, read);
        QFETCH(Permission, write);
        QFETCH(Permission, increment);
        QFETCH(Permission, decrement);
        const DataRights rights = DataBlockRights(condition);
        QCOMPARE(rights.read, read);
        QCOMPARE(rights.write, write);
        QCOMPARE(rights.increment, increment);
        QCOMPARE(rights.decrementTransferRestore, decrement);
        const DataAccess keyA = KeyADataAccess(condition);
        QCOMPARE(keyA.read, read == A || read == AB);
        QCOMPARE(keyA.write, write == A || write == AB);
    }

    // The card's table of access conditions for the sector trailer.
    void trailerRights_data()
    {
        QTest::addColumn<int>("condition");
        QTest::addColumn<Permission>("readKeyA");
        QTest::addColumn<Permission>("writeKeyA");
        QTest::addColumn<Permission>("readAccess");
        QTest::addColumn<Permission>("writeAccess");
        QTest::addColumn<Permission>("readKeyB");
        QTest::addColumn<Permission>("writeKeyB");
        QTest::newRow("000") << 0b000 << N << A << A << N << A << A;
        QTest::newRow("010") << 0b010 << N << N << A << N << A << N;
        QTest::newRow("100") << 0b100 << N << B << AB << N << N << B;
        QTest::newRow("110") << 0b110 << N << N << AB << N << N << N;
        QTest::newRow("001 transport") << 0b001 << N << A << A << A << A << A;
        QTest::newRow("011") << 0b011 << N << B << AB << B << N << B;
        QTest::newRow("101") << 0b101 << N << N << AB << B << N << N;
        QTest::newRow("111") << 0b111 << N << N << AB << N << N << N;
    }
    void trailerRights()
    {
        QFETCH(int, condition);
        QFETCH(Permission, readKeyA);
        QFETCH(Permission, writeKeyA);
        QFETCH(Permission, readAccess);
        QFETCH(Permission, writeAccess);
        QFETCH(Permission, readKeyB);
        QFETCH(Permission, writeKeyB);
        const TrailerRights rights = TrailerBlockRights(condition);
        QCOMPARE(rights.readKeyA, readKeyA);
        QCOMPARE(rights.writeKeyA, writeKeyA);
        QCOMPARE(rights.readAccessBits, readAccess);
        QCOMPARE(rights.writeAccessBits, writeAccess);
        QCOMPARE(rights.readKeyB, readKeyB);
        QCOMPARE(rights.writeKeyB, writeKeyB);
        // With the right key A the access bits are always readable.
        QVERIFY(KeyAMay(rights.readAccessBits));
        QCOMPARE(KeyBReadable(condition), readKeyB != N);
    }

    // Key A's view, as the emulator obeys it.
    void keyATrailerAccess_data()
    {
        QTest::addColumn<int>("condition");
        QTest::addColumn<bool>("writeKeyA");
        QTest::addColumn<bool>("writeAccessBytes");
        QTest::addColumn<bool>("readKeyB");
        QTest::addColumn<bool>("writeKeyB");
        QTest::newRow("000") << 0b000 << true << false << true << true;
        QTest::newRow("001 transport") << 0b001 << true << true << true << true;
        QTest::newRow("010") << 0b010 << false << false << true << false;
        QTest::newRow("011") << 0b011 << false << false << false << false;
        QTest::newRow("100") << 0b100 << false << false << false << false;
        QTest::newRow("101") << 0b101 << false << false << false << false;
        QTest::newRow("110") << 0b110 << false << false << false << false;
        QTest::newRow("111") << 0b111 << false << false << false << false;
    }
    void keyATrailerAccess()
    {
        QFETCH(int, condition);
        QFETCH(bool, writeKeyA);
        QFETCH(bool, writeAccessBytes);
        QFETCH(bool, readKeyB);
        QFETCH(bool, writeKeyB);
        const TrailerAccess access = KeyATrailerAccess(condition);
        QCOMPARE(access.writeKeyA, writeKeyA);
        QCOMPARE(access.writeAccessBytes, writeAccessBytes);
        QCOMPARE(access.readKeyB, readKeyB);
        QCOMPARE(access.writeKeyB, writeKeyB);
    }

    void permanentLocks_data()
    {
        QTest::addColumn<AccessConditionSet>("conditions");
        QTest::addColumn<QStringList>("locks");
        QTest::newRow("transport") << AccessConditionSet{0, 0, 0, 0b001} << QStringList{};
        QTest::newRow("key B may change the access bits")
            << AccessConditionSet{0b111, 0b010, 0b100, 0b011} << QStringList{};
        QTest::newRow("key B rewrites the access bits only") << AccessConditionSet{0b111, 0, 0, 0b101} << QStringList{};
        QTest::newRow("access bits frozen, data still writable")
            << AccessConditionSet{0, 0b110, 0b100, 0b100} << QStringList{"the access bits can never be changed again"};
        QTest::newRow("access bits frozen, a read-only group")
            << AccessConditionSet{0b010, 0, 0b111, 0b000}
            << QStringList{"the access bits can never be changed again", "data group 0 can never be written again",
                           "data group 2 can never be written again"};
        // Under trailer condition 000 key A reads key B, so key B cannot
        // authenticate and a block only key B may write stays unwritten.
        QTest::newRow("readable key B cannot write")
            << AccessConditionSet{0b100, 0, 0b011, 0b000}
            << QStringList{"the access bits can never be changed again", "data group 0 can never be written again",
                           "data group 2 can never be written again"};
        QTest::newRow("whole trailer frozen")
            << AccessConditionSet{0, 0, 0, 0b110} << QStringList{"the trailer can never be written again"};
        QTest::newRow("everything never")
            << AccessConditionSet{0b111, 0b111, 0b111, 0b111}
            << QStringList{"the trailer can never be written again", "data group 0 can never be written again",
                           "data group 1 can never be written again", "data group 2 can never be written again"};
    }
    void permanentLocks()
    {
        QFETCH(AccessConditionSet, conditions);
        QFETCH(QStringList, locks);
        const PermanentLocks found = PermanentLocksOf(conditions);
        QCOMPARE(found.describe(), locks);
        QCOMPARE(found.any(), !locks.isEmpty());
    }
};

QTEST_APPLESS_MAIN(AccessConditionsTest)
#include "tst_access_conditions.moc"
