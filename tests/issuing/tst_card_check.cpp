#include "card/CardGeometry.h"
#include "card/FactoryCard.h"
#include "issuing/CardCheck.h"

#include <QTest>

using kavrel::card::BlockSize;
using kavrel::card::CardImage;
using kavrel::card::FactoryCard;
using kavrel::card::TrailerBlock;
using kavrel::issuing::DifferingBlocks;
using kavrel::issuing::FirstForeignBlock;

namespace {

const QByteArray Uid = QByteArray::fromHex("1A2B3C4D");

// What a job gives the card: a name in block 4, a value in block 8 and its
// own key A in sector 1.
CardImage issued()
{
    CardImage image = FactoryCard(Uid);
    image.setBytes(4, 0, QByteArray("Ann Smith"));
    image.setBlock(8, QByteArray::fromHex("C40900003BF6FFFFC409000000FF00FF"));
    image.setKeyA(1, QByteArray::fromHex("603C795AE24E"));
    return image;
}

// A card as read, from the factory but for the changes.
struct Change {
    int block = 0;
    int position = 0;
    QByteArray bytes; // empty: the sector's bytes are unknown, as when no key opens it
};
CardImage held(const QList<Change> &changes)
{
    CardImage image = FactoryCard(Uid);
    for (const Change &change : changes) {
        if (!change.bytes.isEmpty()) {
            image.setBytes(change.block, change.position, change.bytes);
            continue;
        }
        for (int block = change.block; block <= TrailerBlock(kavrel::card::SectorOfBlock(change.block)); ++block)
            image.forgetBlock(block);
    }
    return image;
}

CardImage withIssued(CardImage image, const QList<int> &blocks)
{
    for (const int block : blocks)
        image.setBlock(block, issued().block(block));
    return image;
}

} // namespace

// Whether a card laid for a job holds only what the factory or the job gave
// it, and which blocks the job writes.
class CardCheckTest : public QObject {
    Q_OBJECT

private slots:
    void aCardHoldsTheFactorysOrTheJobsBytes_data()
    {
        QTest::addColumn<CardImage>("card");
        QTest::addColumn<int>("foreign"); // -1: none
        QTest::addColumn<bool>("unopened");
        QTest::newRow("from the factory") << held({}) << -1 << false;
        QTest::newRow("the job's card") << issued() << -1 << false;
        QTest::newRow("part the job's, part the factory's") << withIssued(held({}), {4, 7}) << -1 << false;
        QTest::newRow("a data block of another use") << held({{13, 2, "\x01"}}) << 13 << false;
        QTest::newRow("the job's block, another byte") << withIssued(held({{4, 15, "\x01"}}), {8}) << 4 << false;
        QTest::newRow("another general-purpose byte") << held({{23, 9, "\xAA"}}) << 23 << false;
        QTest::newRow("another key A") << held({{7, 0, "\xA0\xA1"}}) << 7 << false;
        QTest::newRow("a sector no key opened") << held({{48, 0, {}}}) << 51 << true;
        QTest::newRow("the first of two") << held({{40, 0, "\x02"}, {13, 0, "\x01"}}) << 13 << false;
        QTest::newRow("block 0 is the maker's") << held({{0, 8, "\x42"}}) << -1 << false;
    }
    void aCardHoldsTheFactorysOrTheJobsBytes()
    {
        QFETCH(CardImage, card);
        QFETCH(int, foreign);
        QFETCH(bool, unopened);
        const auto found = FirstForeignBlock(card, issued());
        QCOMPARE(found ? found->block : -1, foreign);
        if (found) {
            QCOMPARE(found->unopened, unopened);
            QCOMPARE(found->bytes, unopened ? QByteArray() : card.block(foreign));
        }
    }

    // Bytes the read did not give are not held against the card, and name
    // no block as foreign; the job writes them.
    void unknownBytesAreNotCompared()
    {
        CardImage card = held({{13, 2, "\x01"}});
        card.forget(13, 2, 1);
        QVERIFY(!FirstForeignBlock(card, issued()));
        CardImage card4 = held({});
        card4.forget(4, 0, BlockSize);
        QVERIFY(!FirstForeignBlock(card4, issued()));
        QCOMPARE(DifferingBlocks(card4, issued()), (QList<int>{4, 7, 8}));
    }

    void theJobWritesWhatTheCardDoesNotHold_data()
    {
        QTest::addColumn<CardImage>("card");
        QTest::addColumn<QList<int>>("blocks");
        QTest::newRow("from the factory") << held({}) << QList<int>{4, 7, 8};
        QTest::newRow("part written") << withIssued(held({}), {4}) << QList<int>{7, 8};
        QTest::newRow("the job's card") << issued() << QList<int>{};
        QTest::newRow("data of another use, overwritten") << held({{13, 0, "\x01"}}) << QList<int>{4, 7, 8, 13};
        QTest::newRow("a sector no key opened") << held({{60, 0, {}}}) << QList<int>{4, 7, 8, 60, 61, 62, 63};
    }
    void theJobWritesWhatTheCardDoesNotHold()
    {
        QFETCH(CardImage, card);
        QFETCH(QList<int>, blocks);
        QCOMPARE(DifferingBlocks(card, issued()), blocks);
    }
};

QTEST_APPLESS_MAIN(CardCheckTest)
#include "tst_card_check.moc"
