#include "card/CardFacts.h"

#include <QTest>

using kavrel::card::Block0Facts;
using kavrel::card::BlockFacts;
using kavrel::card::BlockInSector;
using kavrel::card::CardFacts;
using kavrel::card::CardImage;
using kavrel::card::EncodeAccessBytes;
using kavrel::card::ImageSize;
using kavrel::card::SectorCount;
using kavrel::card::SectorFacts;
using kavrel::card::SectorOfBlock;
using kavrel::card::TrailerBlock;

namespace {

const QByteArray ValueHex = "87D612007829EDFF87D6120004FB04FB"; // 1234567 at address 4

// A card of zeros with a transport trailer in every sector.
CardImage blankCard()
{
    CardImage image = *CardImage::FromBytes(QByteArray(ImageSize, '\0'));
    for (int sector = 0; sector < SectorCount; ++sector)
        image.setBlock(TrailerBlock(sector), QByteArray::fromHex("FFFFFFFFFFFFFF078069FFFFFFFFFFFF"));
    return image;
}

BlockFacts blockFacts(const CardFacts &facts, int block)
{
    return facts.sectors[SectorOfBlock(block)].blocks[BlockInSector(block)];
}

} // namespace

// What show tells of a card image, before any formatting.
class CardFactsTest : public QObject {
    Q_OBJECT

private slots:
    // A block is a value block only where all its copies agree, all its bytes
    // are known and it is a data block.
    void valueBlocks_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<int>("unknownPosition"); // -1: every byte known
        QTest::addColumn<bool>("isValue");
        const auto changed = [](int position, char hexDigit) {
            QByteArray hex = ValueHex;
            hex[2 * position + 1] = hexDigit;
            return hex;
        };
        QTest::newRow("data block") << 5 << ValueHex << -1 << true;
        QTest::newRow("data block of a large sector") << 200 << ValueHex << -1 << true;
        QTest::newRow("third value copy off") << 5 << changed(8, '6') << -1 << false;
        QTest::newRow("inverted copy off") << 5 << changed(4, '9') << -1 << false;
        QTest::newRow("address copies off") << 5 << changed(13, 'A') << -1 << false;
        QTest::newRow("one byte unknown") << 5 << ValueHex << 15 << false;
        QTest::newRow("block 0") << 0 << ValueHex << -1 << false;
    }
    void valueBlocks()
    {
        QFETCH(int, block);
        QFETCH(QByteArray, hex);
        QFETCH(int, unknownPosition);
        QFETCH(bool, isValue);
        CardImage image = blankCard();
        image.setBlock(block, QByteArray::fromHex(hex));
        if (unknownPosition >= 0)
            image.forget(block, unknownPosition, 1);
        const BlockFacts facts = blockFacts(DescribeCard(image), block);
        QCOMPARE(facts.value.has_value(), isValue);
        if (isValue) {
            QCOMPARE(facts.value->value, 1234567);
            QCOMPARE(int(facts.value->address), 4);
        }
    }

    void block0_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<QList<int>>("unknown");
        QTest::addColumn<QByteArray>("uid");
        QTest::addColumn<int>("checkByteCorrect"); // 1 yes, 0 no, -1 unknown
        QTest::newRow("check byte matches")
            << QByteArray("1A2B3C4D400804006263646566676869") << QList<int>{} << QByteArray("1A2B3C4D") << 1;
        QTest::newRow("check byte wrong")
            << QByteArray("1A2B3C4D410804006263646566676869") << QList<int>{} << QByteArray("1A2B3C4D") << 0;
        QTest::newRow("UID byte unknown")
            << QByteArray("1A2B3C4D400804006263646566676869") << QList<int>{2} << QByteArray() << -1;
        QTest::newRow("check byte unknown")
            << QByteArray("1A2B3C4D400804006263646566676869") << QList<int>{4} << QByteArray("1A2B3C4D") << -1;
    }
    void block0()
    {
        QFETCH(QByteArray, hex);
        QFETCH(QList<int>, unknown);
        QFETCH(QByteArray, uid);
        QFETCH(int, checkByteCorrect);
        CardImage image = blankCard();
        image.setBlock(0, QByteArray::fromHex(hex));
        for (int position : unknown)
            image.forget(0, position, 1);
        const Block0Facts facts = DescribeCard(image).block0;
        QCOMPARE(facts.uid ? facts.uid->toHex().toUpper() : QByteArray(), uid);
        QCOMPARE(facts.checkByteCorrect ? int(*facts.checkByteCorrect) : -1, checkByteCorrect);
        QCOMPARE(facts.manufacturerData, QByteArray::fromHex(hex).mid(5));
        QCOMPARE(facts.manufacturerKnown, QList<bool>(11, true));
    }

    // In a sector of 16 blocks, blocks 0-4, 5-9 and 10-14 share a condition.
    void conditionsFollowTheBlockGroups()
    {
        CardImage image = blankCard();
        const QByteArray access = EncodeAccessBytes({0, 2, 4, 1});
        image.setBytes(TrailerBlock(32), CardImage::AccessOffset, access);
        const SectorFacts sector = DescribeCard(image).sectors[32];
        QVERIFY(sector.accessConsistent);
        QList<int> conditions;
        for (const BlockFacts &block : sector.blocks)
            conditions.append(block.condition.value_or(-1));
        QCOMPARE(conditions, (QList<int>{0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 1}));
        QVERIFY(sector.blocks.last().trailer);
    }

    void trailersJudged_data()
    {
        QTest::addColumn<QByteArray>("access");
        QTest::addColumn<bool>("consistent");
        QTest::addColumn<QStringList>("permanent");
        QTest::addColumn<bool>("keyBIsData");
        QTest::newRow("transport") << QByteArray("FF0780") << true << QStringList{} << true;
        QTest::newRow("directory sector") << QByteArray("787788") << true << QStringList{} << false;
        QTest::newRow("trailer locked") << QByteArray("778F08") << true
                                        << QStringList{"the trailer can never be written again"} << false;
        QTest::newRow("inconsistent") << QByteArray("AD8522") << false << QStringList{} << false;
    }
    void trailersJudged()
    {
        QFETCH(QByteArray, access);
        QFETCH(bool, consistent);
        QFETCH(QStringList, permanent);
        QFETCH(bool, keyBIsData);
        CardImage image = blankCard();
        image.setBytes(TrailerBlock(6), CardImage::AccessOffset, QByteArray::fromHex(access));
        const SectorFacts sector = DescribeCard(image).sectors[6];
        QCOMPARE(sector.accessConsistent, consistent);
        QCOMPARE(sector.permanent, permanent);
        QCOMPARE(sector.keyBIsData, keyBIsData);
        QCOMPARE(sector.blocks[0].condition.has_value(), consistent);
    }

    void unknownTrailerBytes()
    {
        CardImage image = blankCard();
        image.forget(TrailerBlock(6), CardImage::AccessOffset + 1, 1);
        image.forget(TrailerBlock(6), CardImage::KeyBOffset, 1);
        const SectorFacts sector = DescribeCard(image).sectors[6];
        QVERIFY(!sector.accessBytes);
        QVERIFY(!sector.keyB);
        QCOMPARE(sector.keyA, QByteArray::fromHex("FFFFFFFFFFFF"));
        QVERIFY(!sector.blocks[0].condition);
        QCOMPARE(sector.blocks[3].known.count(false), 2);
    }
};

QTEST_GUILESS_MAIN(CardFactsTest)
#include "tst_card_facts.moc"
