#include "card/CardDiff.h"
#include "card/CardImage.h"
#include "card/FactoryCard.h"

#include <QTest>

using kavrel::card::BlockCount;
using kavrel::card::BlockSize;
using kavrel::card::ByteDifference;
using kavrel::card::CardDiff;
using kavrel::card::CardImage;
using kavrel::card::FactoryCard;
using kavrel::card::ImageSize;
using kavrel::card::SectorCount;
using kavrel::card::SectorDiff;
using kavrel::card::SectorOfBlock;
using kavrel::card::TrailerBlock;
using kavrel::card::UidCheckByte;
using kavrel::card::UidCheckByteMatches;

Q_DECLARE_METATYPE(ByteDifference)

namespace {

QByteArray filled(char byte)
{
    return QByteArray(BlockSize, byte);
}

CardImage fullImage()
{
    QByteArray bytes(ImageSize, '\0');
    for (int i = 0; i < ImageSize; ++i)
        bytes[i] = char(i * 31);
    return *CardImage::FromBytes(bytes);
}

} // namespace

class CardImageTest : public QObject {
    Q_OBJECT

private slots:
    void startsUnknown()
    {
        const CardImage image;
        QCOMPARE(image.bytes(), QByteArray(ImageSize, '\0'));
        QCOMPARE(image.unknownByteCount(), ImageSize);
        QVERIFY(!image.complete());
        QVERIFY(!image.blockTouched(0));
        QVERIFY(!image.sectorTouched(39));
        QVERIFY(!image.keyA(0));
        QVERIFY(!image.accessBytes(0));
    }

    void fromBytesTakesExactlyACard()
    {
        QVERIFY(!CardImage::FromBytes(QByteArray(ImageSize - 1, '\0')));
        QVERIFY(!CardImage::FromBytes(QByteArray(1024, '\0')));
        const CardImage image = fullImage();
        QVERIFY(image.complete());
        QCOMPARE(image.unknownByteCount(), 0);
        QCOMPARE(image.block(255), image.bytes().right(BlockSize));
    }

    void knownMarksFollowWritesAndForgets()
    {
        CardImage image;
        image.setBlock(130, filled('\x5A'));
        QVERIFY(image.blockKnown(130));
        QVERIFY(image.sectorTouched(32));
        QVERIFY(!image.sectorTouched(31));
        QCOMPARE(image.block(130), filled('\x5A'));
        image.forget(130, 3, 2);
        QCOMPARE(image.unknownPositions(130), (QList<int>{3, 4}));
        QVERIFY(!image.blockKnown(130));
        QVERIFY(image.blockTouched(130));
        QCOMPARE(image.block(130)[3], '\0');
        QCOMPARE(image.unknownByteCount(), ImageSize - BlockSize + 2);
        image.forgetBlock(130);
        QVERIFY(!image.sectorTouched(32));
    }

    // Bytes that would run past a block's end are left out, so a wrong
    // length never spills into the next block or past the card.
    void writesStayWithinTheBlock()
    {
        CardImage image;
        image.setBytes(255, 10, filled('\x11'));
        image.setBytes(20, 14, filled('\x22'));
        QCOMPARE(image.bytes().size(), ImageSize);
        QCOMPARE(image.unknownByteCount(), ImageSize - 6 - 2);
        QVERIFY(!image.blockTouched(21));
        image.forget(20, 15, 100);
        QCOMPARE(image.unknownByteCount(), ImageSize - 6 - 1);
        QVERIFY(image.known(20, 14));
    }

    // Key A goes into trailer bytes 0-5 and only those become known.
    void keyAOfASector()
    {
        CardImage image;
        const QByteArray key = QByteArray::fromHex("A0A1A2A3A4A5");
        image.setKeyA(33, key);
        QCOMPARE(image.keyA(33), std::optional(key));
        QCOMPARE(image.block(TrailerBlock(33)).left(6), key);
        QCOMPARE(image.unknownPositions(TrailerBlock(33)).size(), 10);
        QVERIFY(!image.accessBytes(33));
        QVERIFY(!image.keyB(33));
        QVERIFY(!image.keyA(32));
        image.setBytes(TrailerBlock(33), 6, QByteArray::fromHex("FF0780"));
        QCOMPARE(image.accessBytes(33), std::optional(QByteArray::fromHex("FF0780")));
    }

    void uidCheckByte_data()
    {
        QTest::addColumn<QByteArray>("block0");
        QTest::addColumn<char>("check");
        QTest::addColumn<bool>("matches");
        QTest::newRow("CAFE0102") << QByteArray::fromHex("CAFE010237180200") << char(0x37) << true;
        QTest::newRow("zeros") << QByteArray::fromHex("0000000000180200") << char(0x00) << true;
        QTest::newRow("01020304") << QByteArray::fromHex("0102030404") << char(0x04) << true;
        QTest::newRow("wrong check byte") << QByteArray::fromHex("CAFE010238180200") << char(0x37) << false;
        QTest::newRow("no check byte") << QByteArray::fromHex("CAFE0102") << char(0x37) << false;
    }
    void uidCheckByte()
    {
        QFETCH(QByteArray, block0);
        QFETCH(char, check);
        QFETCH(bool, matches);
        QCOMPARE(UidCheckByte(block0.left(4)), check);
        QCOMPARE(UidCheckByteMatches(block0), matches);
    }

    void factoryCardLayout()
    {
        const CardImage card = FactoryCard(QByteArray::fromHex("CAFE0102"));
        QVERIFY(card.complete());
        // UID, its XOR check byte, SAK 18 and ATQA 02 00.
        QCOMPARE(card.block(0),
                 QByteArray::fromHex("CAFE0102"
                                     "37"
                                     "180200"
                                     "0000000000000000"));
        for (int block = 1; block < BlockCount; ++block) {
            const bool trailer = block < 128 ? block % 4 == 3 : block % 16 == 15;
            const QByteArray expected
                = trailer ? QByteArray::fromHex("FFFFFFFFFFFFFF078069FFFFFFFFFFFF") : QByteArray(BlockSize, '\0');
            QVERIFY2(card.block(block) == expected, qPrintable(QString::number(block)));
        }
    }

    void fillUnknownKeepsWhatIsKnown()
    {
        CardImage image;
        image.setBytes(4, 2, QByteArray::fromHex("AABB"));
        image.setBlock(255, filled('\x11'));
        CardImage other;
        other.setBlock(4, filled('\x22'));
        other.setBytes(200, 5, QByteArray::fromHex("33"));
        image.fillUnknownFrom(other);
        QCOMPARE(image.block(4), QByteArray::fromHex("2222AABB222222222222222222222222"));
        QVERIFY(image.blockKnown(4));
        QCOMPARE(image.block(255), filled('\x11'));
        QCOMPARE(image.unknownPositions(200).size(), BlockSize - 1);
        QVERIFY(image.known(200, 5));
        QCOMPARE(image.block(200).at(5), '\x33');
        QCOMPARE(image.unknownByteCount(), ImageSize - 2 * BlockSize - 1);
    }

    void diffOfEqualImagesIsEmpty()
    {
        QVERIFY(CompareImages(fullImage(), fullImage()).identical());
        // Sectors neither image knows are no difference, and not the same either.
        const CardDiff empty = CompareImages(CardImage(), CardImage());
        QVERIFY(empty.identical());
        QVERIFY(empty.identicalSectors.isEmpty());
        QCOMPARE(empty.unknownInBoth.size(), SectorCount);
    }

    void diffMarksEachByte_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("firstKnows");
        QTest::addColumn<bool>("secondKnows");
        QTest::addColumn<bool>("sameValue");
        QTest::addColumn<bool>("differs");
        QTest::addColumn<ByteDifference>("kind");
        QTest::newRow("value in a data block") << 5 << 0 << true << true << false << true << ByteDifference::Value;
        QTest::newRow("value in a large sector") << 200 << 15 << true << true << false << true << ByteDifference::Value;
        QTest::newRow("only the first knows")
            << 7 << 12 << true << false << true << true << ByteDifference::OnlyFirstKnows;
        QTest::newRow("only the second knows")
            << 255 << 1 << false << true << true << true << ByteDifference::OnlySecondKnows;
        QTest::newRow("neither knows, values aside")
            << 9 << 4 << false << false << false << false << ByteDifference::Value;
    }
    void diffMarksEachByte()
    {
        QFETCH(int, block);
        QFETCH(int, position);
        QFETCH(bool, firstKnows);
        QFETCH(bool, secondKnows);
        QFETCH(bool, sameValue);
        QFETCH(bool, differs);
        QFETCH(ByteDifference, kind);
        CardImage first = fullImage();
        CardImage second = fullImage();
        if (!sameValue)
            second.setBytes(block, position, QByteArray(1, char(first.block(block)[position] ^ 0x80)));
        if (!firstKnows)
            first.forget(block, position, 1);
        if (!secondKnows)
            second.forget(block, position, 1);
        const CardDiff diff = CompareImages(first, second);
        if (!differs) {
            QVERIFY(diff.identical());
            return;
        }
        QCOMPARE(diff.differingSectors.size(), 1);
        const SectorDiff &sector = diff.differingSectors.first();
        QCOMPARE(sector.sector, SectorOfBlock(block));
        QCOMPARE(diff.identicalSectors.size(), SectorCount - 1);
        QVERIFY(!diff.identicalSectors.contains(sector.sector));
        QCOMPARE(sector.blocks.size(), 1);
        QCOMPARE(sector.blocks.first().block, block);
        QCOMPARE(sector.blocks.first().bytes.size(), 1);
        QCOMPARE(sector.blocks.first().bytes.first().position, position);
        QCOMPARE(sector.blocks.first().bytes.first().kind, kind);
    }

    void diffListsEveryDifferingBlockInOrder()
    {
        CardImage first = fullImage();
        CardImage second = fullImage();
        second.setBlock(129, filled('\x01'));
        second.setBlock(128, filled('\x02'));
        second.forgetBlock(0);
        const CardDiff diff = CompareImages(first, second);
        QCOMPARE(diff.differingSectors.size(), 2);
        QCOMPARE(diff.differingSectors[0].sector, 0);
        QCOMPARE(diff.differingSectors[0].blocks.first().bytes.size(), BlockSize);
        QCOMPARE(diff.differingSectors[1].sector, 32);
        QCOMPARE(diff.differingSectors[1].blocks.size(), 2);
        QCOMPARE(diff.differingSectors[1].blocks[0].block, 128);
        QCOMPARE(diff.differingSectors[1].blocks[1].block, 129);
    }
};

QTEST_APPLESS_MAIN(CardImageTest)
#include "tst_card_image.moc"
