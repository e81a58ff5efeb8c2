#include "card/CardGeometry.h"
#include "tests/support/KavrelNamespaces.h"

#include <QTest>

class CardGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void blockAddress_data()
    {
        QTest::addColumn<int>("sector");
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("address");
        QTest::newRow("0, 0") << 0 << 0 << 0x00;
        QTest::newRow("1, 0") << 1 << 0 << 0x04;
        QTest::newRow("1, 3") << 1 << 3 << 0x07;
        QTest::newRow("9, 2") << 9 << 2 << 0x26;
        QTest::newRow("31, 3") << 31 << 3 << 0x7F;
        QTest::newRow("32, 0") << 32 << 0 << 0x80;
        QTest::newRow("35, 7") << 35 << 7 << 0xB7;
        QTest::newRow("39, 15") << 39 << 15 << 0xFF;
    }
    void blockAddress()
    {
        QFETCH(int, sector);
        QFETCH(int, block);
        QFETCH(int, address);
        QCOMPARE(BlockAddress(sector, block), address);
        QCOMPARE(SectorOfBlock(address), sector);
        QCOMPARE(BlockInSector(address), block);
    }

    void trailerBlock_data()
    {
        QTest::addColumn<int>("sector");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("lastBlock");
        QTest::newRow("0") << 0 << 0x03 << 3;
        QTest::newRow("1") << 1 << 0x07 << 3;
        QTest::newRow("9") << 9 << 0x27 << 3;
        QTest::newRow("31") << 31 << 0x7F << 3;
        QTest::newRow("32") << 32 << 0x8F << 15;
        QTest::newRow("33") << 33 << 0x9F << 15;
        QTest::newRow("39") << 39 << 0xFF << 15;
    }
    void trailerBlock()
    {
        QFETCH(int, sector);
        QFETCH(int, address);
        QFETCH(int, lastBlock);
        QCOMPARE(TrailerBlock(sector), address);
        QCOMPARE(BlocksInSector(sector), lastBlock + 1);
        QVERIFY(IsTrailerBlock(sector, lastBlock));
        QVERIFY(!IsTrailerBlock(sector, lastBlock - 1));
        QVERIFY(!IsTrailerBlock(sector, 0));
        QVERIFY(IsTrailer(address));
        QVERIFY(!IsTrailer(address - 1));
    }

    // Every block belongs to exactly one sector, in order, and the sectors
    // add up to the whole card.
    void sectorsCoverTheCard()
    {
        int next = 0;
        int trailers = 0;
        for (int sector = 0; sector < SectorCount; ++sector) {
            for (int block = 0; block < BlocksInSector(sector); ++block) {
                QCOMPARE(BlockAddress(sector, block), next);
                QCOMPARE(SectorOfBlock(next), sector);
                trailers += IsTrailer(next) ? 1 : 0;
                ++next;
            }
        }
        QCOMPARE(next, BlockCount);
        QCOMPARE(trailers, SectorCount);
        QCOMPARE(ImageSize, 4096);
    }
};

QTEST_APPLESS_MAIN(CardGeometryTest)
#include "tst_card_geometry.moc"
