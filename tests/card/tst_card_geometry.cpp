#include "card/BlockAddressText.h"
#include "card/CardGeometry.h"

#include <QTest>

using kavrel::card::BlockAddress;
using kavrel::card::BlockCount;
using kavrel::card::BlockInSector;
using kavrel::card::BlocksInSector;
using kavrel::card::ImageSize;
using kavrel::card::IsTrailer;
using kavrel::card::IsTrailerBlock;
using kavrel::card::ParseBlockAddress;
using kavrel::card::ParseSectorNumber;
using kavrel::card::SectorCount;
using kavrel::card::SectorOfBlock;
using kavrel::card::TrailerBlock;
using kavrel::result::Result;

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

    // Blocks as people write them: absolute or SECTOR:BLOCK; a text that
    // names no block says what it should be. An empty reason: accepted.
    void blockAddressText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("block");
        QTest::addColumn<QString>("reason");
        QTest::newRow("absolute") << "7" << 7 << "";
        QTest::newRow("last") << "255" << 255 << "";
        QTest::newRow("spaces") << " 12 " << 12 << "";
        QTest::newRow("sector 1, block 0") << "1:0" << 4 << "";
        QTest::newRow("large sector") << "39:15" << 255 << "";
        QTest::newRow("beyond the card") << "256" << 0 << "block \"256\" is not a number 0-255 or SECTOR:BLOCK";
        QTest::newRow("negative") << "-1" << 0 << "block \"-1\" is not a number 0-255 or SECTOR:BLOCK";
        QTest::newRow("empty") << "" << 0 << "block \"\" is not a number 0-255 or SECTOR:BLOCK";
        QTest::newRow("hexadecimal") << "0x10" << 0 << "block \"0x10\" is not a number 0-255 or SECTOR:BLOCK";
        QTest::newRow("no sector") << "40:0" << 0 << "block \"40:0\" is not SECTOR:BLOCK with a sector 0-39";
        QTest::newRow("two colons") << "1:0:0" << 0 << "block \"1:0:0\" is not SECTOR:BLOCK with a sector 0-39";
        QTest::newRow("small sector's fifth block") << "1:4" << 0 << "sector 1 has blocks 0-3, not \"4\"";
        QTest::newRow("large sector's seventeenth block") << "32:16" << 0 << "sector 32 has blocks 0-15, not \"16\"";
    }
    void blockAddressText()
    {
        QFETCH(QString, text);
        QFETCH(int, block);
        QFETCH(QString, reason);
        const Result<int> parsed = ParseBlockAddress(text);
        QCOMPARE(parsed.message(), reason);
        if (reason.isEmpty())
            QCOMPARE(parsed.value(), block);
    }

    void sectorNumberText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("sector");
        QTest::addColumn<QString>("reason");
        QTest::newRow("first") << "0" << 0 << "";
        QTest::newRow("last") << "39" << 39 << "";
        QTest::newRow("beyond the card") << "40" << 0 << "sector \"40\" is not a number 0-39";
        QTest::newRow("a block") << "1:0" << 0 << "sector \"1:0\" is not a number 0-39";
    }
    void sectorNumberText()
    {
        QFETCH(QString, text);
        QFETCH(int, sector);
        QFETCH(QString, reason);
        const Result<int> parsed = ParseSectorNumber(text);
        QCOMPARE(parsed.message(), reason);
        if (reason.isEmpty())
            QCOMPARE(parsed.value(), sector);
    }
};

QTEST_APPLESS_MAIN(CardGeometryTest)
#include "tst_card_geometry.moc"
