#include "card/AccessConditions.h"
#include "card/Uid.h"
#include "reader/CardRestore.h"
#include "reader/ReaderSession.h"
#include "tests/support/EmulatedCard.h"
#include "tests/support/KeyValues.h"

#include <QTest>

using kavrel::card::BlockDigits;
using kavrel::card::BlockSize;
using kavrel::card::CardImage;
using kavrel::card::EncodeAccessBytes;
using kavrel::card::IsTrailer;
using kavrel::card::Key;
using kavrel::card::KeyDigits;
using kavrel::card::Uid;
using kavrel::reader::PlanRestore;
using kavrel::reader::ReaderSession;
using kavrel::reader::RestoreOptions;
using kavrel::reader::RestoreOutcome;
using kavrel::reader::RestoreResult;
using kavrel::reader::RestoreStep;
using kavrel::reader::RestoreTally;
using kavrel::result::FailureKind;
using kavrel::sim::Card;
using kavrel::sim::DefaultUid;
using kavrel::sim::ModuleFaults;

namespace {

const Key DefaultKey = KeyOf("FFFFFFFFFFFF");
const QByteArray OtherKey = "A0A1A2A3A4A5";

// Requests of the emulator's log by their command; H60 counts only reads of
// data blocks, not the key search's trailer reads.
struct RequestCounts {
    int i60 = 0;
    int o60 = 0;
    int n60 = 0;
    int dataH60 = 0;
};

RequestCounts countsOf(const QList<QByteArray> &bodies)
{
    constexpr int BlockField = 3 + KeyDigits; // "H60", the key, then the block
    RequestCounts counts;
    for (const QByteArray &body : bodies) {
        counts.i60 += body.startsWith("I60") ? 1 : 0;
        counts.o60 += body.startsWith("O60") ? 1 : 0;
        counts.n60 += body.startsWith("N60") ? 1 : 0;
        if (body.startsWith("H60") && !IsTrailer(body.mid(BlockField, 2).toInt(nullptr, 16)))
            ++counts.dataH60;
    }
    return counts;
}

QList<int> blocksWith(const RestoreResult &result, RestoreOutcome::Result what)
{
    QList<int> blocks;
    for (const RestoreOutcome &outcome : result.outcomes)
        if (outcome.result == what)
            blocks.append(outcome.block);
    return blocks;
}

QList<int> blocksNotVerified(const RestoreResult &result)
{
    QList<int> blocks;
    for (const RestoreOutcome &outcome : result.outcomes)
        if (outcome.notVerified)
            blocks.append(outcome.block);
    return blocks;
}

// Sector 6's last data block (26) only key B may read and write.
QByteArray hidingBlock26(QByteArray image)
{
    setTrailer(image, 6, trailerBytes("FFFFFFFFFFFF", EncodeAccessBytes({0, 0, 3, 1}).toHex().toUpper().constData()));
    return image;
}

QByteArray withSectorKey(QByteArray image, int sector, const QByteArray &key)
{
    setTrailer(image, sector, trailerBytes(key.constData()));
    return image;
}

} // namespace

Q_DECLARE_METATYPE(RestoreOutcome::Result)

// restore's read-back against the emulator: the written data blocks come back
// by sector runs, a dropped write is caught, and a read-back that may have
// read another card verifies nothing.
class RestoreReadBackTest : public QObject {
    Q_OBJECT

private slots:
    void readBackBySectorRuns_data()
    {
        QTest::addColumn<QByteArray>("card");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("trailers");
        QTest::addColumn<QList<QByteArray>>("keys");
        QTest::addColumn<QList<int>>("droppedWrites");
        QTest::addColumn<int>("i60");
        QTest::addColumn<int>("o60");
        QTest::addColumn<int>("n60");
        QTest::addColumn<int>("dataH60");
        QTest::addColumn<QList<int>>("failed");
        QTest::addColumn<QList<int>>("notVerified");

        const QByteArray fresh = Card(DefaultUid).image();
        const QList<QByteArray> defaultKey{"FFFFFFFFFFFF"};
        // Runs 0-9, 10-19, 20-29, 30-31, then sectors 32-39 one by one.
        QTest::newRow("full template") << fresh << patternedImage() << false << defaultKey << QList<int>{} << 215 << 4
                                       << 8 << 0 << QList<int>{} << QList<int>{};
        // Sector 9 read once more, then block 37 is failed.
        QTest::newRow("a dropped write") << fresh << patternedImage() << false << defaultKey << QList<int>{37} << 215
                                         << 4 << 9 << 0 << QList<int>{37} << QList<int>{};
        // Runs 0-4, 6-15, 16-25, 26-31; sector 5 on its own with its key.
        QTest::newRow("a sector with another key") << withSectorKey(fresh, 5, OtherKey) << patternedImage() << false
                                                   << QList<QByteArray>{"FFFFFFFFFFFF", OtherKey} << QList<int>{} << 215
                                                   << 4 << 9 << 0 << QList<int>{} << QList<int>{};
        // Sector 3 read with the key A its trailer write gave it: runs 0-2,
        // 4-13, 14-23, 24-31 and sector 3 on its own.
        QTest::newRow("a trailer that gives another key")
            << fresh << withSectorKey(patternedImage(), 3, OtherKey) << true << defaultKey << QList<int>{} << 255 << 4
            << 9 << 0 << QList<int>{} << QList<int>{};
        // Block 26's write is refused; sector 6 is read back block by block.
        QTest::newRow("a sector whose access bits hide a block from key A")
            << hidingBlock26(Card(DefaultUid).image()) << patternedImage() << false << defaultKey << QList<int>{} << 215
            << 4 << 8 << 2 << QList<int>{26} << QList<int>{};
        // Written before its trailer, block 26 is hidden from key A by the
        // time sector 6 is read back.
        QTest::newRow("a trailer that hides a block from key A")
            << fresh << hidingBlock26(patternedImage()) << true << defaultKey << QList<int>{} << 255 << 4 << 8 << 2
            << QList<int>{} << QList<int>{26};
    }
    void readBackBySectorRuns()
    {
        QFETCH(QByteArray, card);
        QFETCH(QByteArray, file);
        QFETCH(bool, trailers);
        QFETCH(QList<QByteArray>, keys);
        QFETCH(QList<int>, droppedWrites);
        QFETCH(int, i60);
        QFETCH(int, o60);
        QFETCH(int, n60);
        QFETCH(int, dataH60);
        QFETCH(QList<int>, failed);
        QFETCH(QList<int>, notVerified);
        ModuleFaults module;
        module.droppedWriteBlocks = droppedWrites;
        EmulatedReader reader(cardFrom(card), 0, module);
        QVERIFY(reader.started());
        ReaderSession session(reader.link());
        RestoreOptions options;
        options.trailers = trailers;
        const QList<RestoreStep> plan = PlanRestore(*CardImage::FromBytes(file), options);
        const RestoreResult result = RunRestore(session, plan, KeysOf(keys), true);
        QVERIFY2(!result.stopped, qPrintable(result.stopped ? result.stopped->message : QString()));
        QCOMPARE(blocksWith(result, RestoreOutcome::Result::Failed), failed);
        QCOMPARE(blocksNotVerified(result), notVerified);
        const RequestCounts counts = countsOf(reader.requestBodies());
        QCOMPARE(counts.i60, i60);
        QCOMPARE(counts.o60, o60);
        QCOMPARE(counts.n60, n60);
        QCOMPARE(counts.dataH60, dataH60);
        // The card kept a fresh card's zeros where the write was dropped;
        // the plan holds every block of the card in order.
        for (const RestoreOutcome &outcome : result.outcomes)
            if (droppedWrites.contains(outcome.block))
                QCOMPARE(outcome.failure,
                         QStringLiteral("read back as %1 instead of %2")
                             .arg(QString::fromLatin1(QByteArray(BlockDigits, '0')),
                                  QString::fromLatin1(plan[outcome.block].data.hex())));
    }

    // The reply to block 1's write comes too late, so the write may have been
    // carried out; the read-back settles it when the block holds the template.
    void aWriteWhoseReplyWasLostIsSettledByItsReadBack_data()
    {
        QTest::addColumn<bool>("verify");
        QTest::addColumn<QList<int>>("droppedWrites");
        QTest::addColumn<RestoreOutcome::Result>("result");
        QTest::newRow("read back as the template") << true << QList<int>{} << RestoreOutcome::Result::Written;
        QTest::newRow("read back with its old bytes") << true << QList<int>{1} << RestoreOutcome::Result::MayBeWritten;
        QTest::newRow("not read back") << false << QList<int>{} << RestoreOutcome::Result::MayBeWritten;
    }
    void aWriteWhoseReplyWasLostIsSettledByItsReadBack()
    {
        QFETCH(bool, verify);
        QFETCH(QList<int>, droppedWrites);
        QFETCH(RestoreOutcome::Result, result);
        ModuleFaults module;
        module.droppedWriteBlocks = droppedWrites;
        EmulatedReader reader(Card(DefaultUid), 0, module);
        QVERIFY(reader.started());
        // 40 trailer reads and a card check, then block 1's write, whose
        // reply comes after the silence has ended its wait.
        reader.faultsAfter(41, DelayedReplies(400));
        reader.faultsAfter(42, {});
        ReaderSession session(reader.link());
        const QList<RestoreStep> plan = PlanRestore(*CardImage::FromBytes(patternedImage()), {});
        const RestoreResult restored = RunRestore(session, plan, {DefaultKey}, verify);
        QVERIFY2(!restored.stopped, qPrintable(restored.stopped ? restored.stopped->message : QString()));
        const RestoreOutcome &block1 = restored.outcomes.first();
        QCOMPARE(block1.block, 1);
        QCOMPARE(block1.result, result);
        QVERIFY(!block1.notVerified);
        QCOMPARE(block1.failure.isEmpty(), result == RestoreOutcome::Result::Written);
        const RestoreTally tally = TallyRestore(plan, restored);
        QCOMPARE(tally.mayBeWritten, result == RestoreOutcome::Result::MayBeWritten ? 1 : 0);
        QCOMPARE(blocksWith(restored, RestoreOutcome::Result::MayBeWritten).size(), qsizetype(tally.mayBeWritten));
        QCOMPARE(tally.allDone(), result == RestoreOutcome::Result::Written);
    }

    // Another card in the field when the read-back runs, one that holds the
    // template already: what came back matches, but it may be that card's, so
    // the first card's blocks are written, not verified.
    void aReadBackThatMayHaveReadAnotherCardVerifiesNothing()
    {
        const QByteArray first = "1A2B3C4D";
        QByteArray done = patternedImage();
        done.replace(0, BlockSize, Card(QByteArray::fromHex("0D0E0F10")).image().left(BlockSize));
        EmulatedReader reader{Card(QByteArray::fromHex(first))};
        QVERIFY(reader.started());
        // 40 trailer reads; blocks 1 and 2 and a card check; sectors 1-8 with
        // a check each; blocks 36-38 of sector 9; then the O60 of sectors 0-9.
        reader.cardSwappedAfter(40 + 3 + 8 * 4 + 3, cardFrom(done));
        ReaderSession session(reader.link());
        session.expectCard(*Uid::FromHex(first));
        const QList<RestoreStep> plan = PlanRestore(*CardImage::FromBytes(patternedImage()), {});
        const RestoreResult result = RunRestore(session, plan, {DefaultKey}, true);
        QVERIFY(result.stopped);
        QCOMPARE(result.stopped->kind, FailureKind::CardChanged);
        QCOMPARE(blocksWith(result, RestoreOutcome::Result::MayBeWritten), (QList<int>{36, 37, 38}));
        QList<int> beforeTheSwap;
        for (int block = 1; block < 36; ++block)
            if (!IsTrailer(block))
                beforeTheSwap.append(block);
        QCOMPARE(blocksWith(result, RestoreOutcome::Result::Written), beforeTheSwap);
        QCOMPARE(blocksNotVerified(result), beforeTheSwap);
        QVERIFY2(result.outcomes.first().failure.contains("card 1A2B3C4D or card 0D0E0F10"),
                 qPrintable(result.outcomes.first().failure));
        QCOMPARE(countsOf(reader.requestBodies()).o60, 1);
        const RestoreTally tally = TallyRestore(plan, result);
        QCOMPARE(tally.notVerified, int(beforeTheSwap.size()));
        QVERIFY(!tally.allDone());
    }
};

QTEST_GUILESS_MAIN(RestoreReadBackTest)
#include "tst_restore_read_back.moc"
