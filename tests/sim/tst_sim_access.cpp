/*
 * Checks the steps that turn a trailer's access bytes into what key A may do. AccessGroup() maps a
 * block to one of four groups, AccessCondition() extracts that group's three-bit condition, and
 * KeyADataAccess() or KeyATrailerAccess() turns the condition into permissions. Each function has
 * its own table here, so a failure points at one step and not at the whole chain.
 */
#include "AccessBits.h"
#include "AccessConditions.h"

#include <QTest>

// Access conditions for key A, checked against access bytes whose meaning is
// worked out by hand from the bit layout of bytes 6-8.
class SimAccessTest : public QObject {
    Q_OBJECT

private slots:
    // A condition is written as the bits C1 C2 C3, with C1 the highest. Bit n of each nibble
    // belongs to group n, and group 3 is the trailer.
    void condition_data()
    {
        QTest::addColumn<QByteArray>("accessBytes");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("condition");
        // Byte 07 gives C1 = 0, byte 80 gives C3 = 8 and C2 = 0. Only bit 3 of C3 is set, hence
        // 001 for the trailer and 000 for the data groups.
        const QByteArray transport = QByteArray::fromHex("FF0780");
        QTest::newRow("transport, data group 0") << transport << 0 << 0b000;
        QTest::newRow("transport, data group 2") << transport << 2 << 0b000;
        QTest::newRow("transport, trailer") << transport << 3 << 0b001;
        QTest::newRow("key B writes trailer, data") << QByteArray::fromHex("7F0788") << 1 << 0b000;
        QTest::newRow("key B writes trailer, trailer") << QByteArray::fromHex("7F0788") << 3 << 0b011;
        // C1 = 7, C2 = 8, C3 = 8: bit 0 is set in C1 alone, giving 100, while bit 3 is set in C2
        // and C3, giving 011.
        QTest::newRow("key B writes data, data") << QByteArray::fromHex("787788") << 0 << 0b100;
        QTest::newRow("key B writes data, trailer") << QByteArray::fromHex("787788") << 3 << 0b011;
        QTest::newRow("value blocks, data") << QByteArray::fromHex("08778F") << 2 << 0b110;
        QTest::newRow("read-only group 0") << QByteArray::fromHex("EF0781") << 0 << 0b010;
        QTest::newRow("read-only group 0, group 1 untouched") << QByteArray::fromHex("EF0781") << 1 << 0b000;
        // C1 = 0, C2 = 2, C3 = A (binary 1010): bit 1 gives 011 and bit 3 gives 001, so
        // neighbouring groups must not leak into each other.
        QTest::newRow("key B only group 1") << QByteArray::fromHex("DF05A2") << 1 << 0b011;
        QTest::newRow("key B only group 1, trailer") << QByteArray::fromHex("DF05A2") << 3 << 0b001;
        QTest::newRow("trailer 000") << QByteArray::fromHex("FF0F00") << 3 << 0b000;
        QTest::newRow("trailer 010") << QByteArray::fromHex("7F0F08") << 3 << 0b010;
    }
    void condition()
    {
        QFETCH(QByteArray, accessBytes);
        QFETCH(int, group);
        QFETCH(int, condition);
        // Only consistent bytes make sense as a test case.
        QVERIFY(AccessBytesConsistent(accessBytes.toHex()));
        // The second and third bytes hold C1, C2 and C3 uninverted, so the first is needed only
        // for the consistency check above. The cast makes 80 hex 128 even where char is signed.
        QCOMPARE(AccessCondition(std::uint8_t(accessBytes[1]), std::uint8_t(accessBytes[2]), group), condition);
    }

    // In a sector of 4 blocks each data block is its own group. In one of 16 blocks five share a
    // group: 0-4, 5-9 and 10-14. The rows sit on both sides of these borders.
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

    // All eight conditions are listed. Key A writes data under 000 alone, and cannot read under
    // 011, 101 and 111, so reading and writing are checked separately.
    void dataAccess_data()
    {
        QTest::addColumn<int>("condition");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("write");
        QTest::newRow("000 transport") << 0b000 << true << true;
        QTest::newRow("001 value block") << 0b001 << true << false;
        QTest::newRow("010 read-only") << 0b010 << true << false;
        QTest::newRow("011 key B only") << 0b011 << false << false;
        QTest::newRow("100 key B writes") << 0b100 << true << false;
        QTest::newRow("101 key B reads") << 0b101 << false << false;
        QTest::newRow("110 key B writes, value") << 0b110 << true << false;
        QTest::newRow("111 never") << 0b111 << false << false;
    }
    void dataAccess()
    {
        QFETCH(int, condition);
        QFETCH(bool, read);
        QFETCH(bool, write);
        const DataAccess access = KeyADataAccess(condition);
        QCOMPARE(access.read, read);
        QCOMPARE(access.write, write);
    }

    // Key A changes the access bytes under 001 only. Condition 000 still lets it write both keys,
    // and 010 leaves it nothing but reading key B.
    void trailerAccess_data()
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
    void trailerAccess()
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
};

// Supplies a main() without a GUI application, so the test needs no display. The .moc include
// after it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(SimAccessTest)
#include "tst_sim_access.moc"
