#include "Card.h"
#include "CardGeometry.h"
#include "CardImageFile.h"

#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(Card::Outcome)

namespace {

const QByteArray Uid = QByteArray::fromHex("CAFE0102");
const QByteArray FreshKey = QByteArray::fromHex("FFFFFFFFFFFF");
const QByteArray NewKey = QByteArray::fromHex("A0A1A2A3A4A5");
const QByteArray Data = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");

QByteArray trailer(const char *keyA, const char *accessBytes, const char *keyB = "FFFFFFFFFFFF")
{
    return QByteArray::fromHex(QByteArray(keyA) + accessBytes + "69" + keyB);
}

// A fresh card whose sector 1 (blocks 4-7) has the given access bytes.
Card cardWithSector1(const char *accessBytes)
{
    Card card(Uid);
    const Card::Write write = card.writeBlock(FreshKey, 7, trailer("FFFFFFFFFFFF", accessBytes));
    Q_ASSERT(write.outcome == Card::Outcome::Done);
    return card;
}

} // namespace

class SimCardTest : public QObject {
    Q_OBJECT

private slots:
    void freshCardLayout()
    {
        const Card card(Uid);
        // UID, its XOR check byte, SAK 18 and ATQA 02 00.
        QCOMPARE(card.block(0), QByteArray::fromHex("CAFE0102" "37" "180200" "0000000000000000"));
        QCOMPARE(card.uid(), Uid);
        for (int block = 1; block < Card::BlockCount; ++block) {
            const bool trailer = block < 128 ? block % 4 == 3 : block % 16 == 15;
            const QByteArray expected = trailer ? QByteArray::fromHex("FFFFFFFFFFFFFF078069FFFFFFFFFFFF")
                                                : QByteArray(Card::BlockSize, '\0');
            QVERIFY2(card.block(block) == expected, qPrintable(QString::number(block)));
        }
    }

    void sectorOfBlock_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("sector");
        QTest::newRow("block 0") << 0 << 0;
        QTest::newRow("block 3") << 3 << 0;
        QTest::newRow("block 4") << 4 << 1;
        QTest::newRow("block 127") << 127 << 31;
        QTest::newRow("block 128") << 128 << 32;
        QTest::newRow("block 143") << 143 << 32;
        QTest::newRow("block 144") << 144 << 33;
        QTest::newRow("block 255") << 255 << 39;
    }
    void sectorOfBlock()
    {
        QFETCH(int, block);
        QFETCH(int, sector);
        QCOMPARE(SectorOfBlock(block), sector);
    }

    void trailerReadsKeyAAsZeros_data()
    {
        QTest::addColumn<int>("trailerBlock");
        QTest::newRow("sector 0") << 3;
        QTest::newRow("sector 32") << 143;
        QTest::newRow("sector 39") << 255;
    }
    void trailerReadsKeyAAsZeros()
    {
        QFETCH(int, trailerBlock);
        const Card::Read read = Card(Uid).readBlock(FreshKey, trailerBlock);
        QCOMPARE(read.outcome, Card::Outcome::Done);
        QCOMPARE(read.bytes, QByteArray::fromHex("000000000000FF078069FFFFFFFFFFFF"));
    }

    void wrongKeyIsRefused_data()
    {
        QTest::addColumn<int>("block");
        QTest::newRow("data block") << 4;
        QTest::newRow("trailer") << 7;
        QTest::newRow("large sector") << 200;
    }
    void wrongKeyIsRefused()
    {
        QFETCH(int, block);
        Card card(Uid);
        const QByteArray before = card.image();
        QCOMPARE(card.readBlock(NewKey, block).outcome, Card::Outcome::WrongKey);
        QCOMPARE(card.writeBlock(NewKey, block, Data).outcome, Card::Outcome::WrongKey);
        QCOMPARE(card.image(), before);
    }

    void keyChangeThenNewKey()
    {
        Card card(Uid);
        const Card::Write write = card.writeBlock(FreshKey, 7, trailer("A0A1A2A3A4A5", "FF0780"));
        QCOMPARE(write.outcome, Card::Outcome::Done);
        QCOMPARE(write.written, QByteArray::fromHex("000000000000FF078069FFFFFFFFFFFF"));
        QVERIFY(!write.lockedSector);
        QCOMPARE(card.readBlock(FreshKey, 4).outcome, Card::Outcome::WrongKey);
        QCOMPARE(card.writeBlock(NewKey, 4, Data).outcome, Card::Outcome::Done);
        QCOMPARE(card.readBlock(NewKey, 4).bytes, Data);
        // The other sectors keep their keys.
        QCOMPARE(card.readBlock(FreshKey, 8).outcome, Card::Outcome::Done);
    }

    void dataAccessBits_data()
    {
        QTest::addColumn<QByteArray>("accessBytes");
        QTest::addColumn<int>("block");
        QTest::addColumn<Card::Outcome>("read");
        QTest::addColumn<Card::Outcome>("write");
        QTest::newRow("transport") << QByteArray("FF0780") << 4 << Card::Outcome::Done << Card::Outcome::Done;
        QTest::newRow("read-only block 0 of the sector")
            << QByteArray("EF0781") << 4 << Card::Outcome::Done << Card::Outcome::Denied;
        QTest::newRow("read-only leaves block 1 writable")
            << QByteArray("EF0781") << 5 << Card::Outcome::Done << Card::Outcome::Done;
        QTest::newRow("written with key B only") << QByteArray("787788") << 6 << Card::Outcome::Done
                                                 << Card::Outcome::Denied;
        QTest::newRow("key B only") << QByteArray("DF05A2") << 5 << Card::Outcome::Denied
                                    << Card::Outcome::Denied;
    }
    void dataAccessBits()
    {
        QFETCH(QByteArray, accessBytes);
        QFETCH(int, block);
        QFETCH(Card::Outcome, read);
        QFETCH(Card::Outcome, write);
        Card card = cardWithSector1(accessBytes.constData());
        QCOMPARE(card.readBlock(FreshKey, block).outcome, read);
        const QByteArray before = card.image();
        QCOMPARE(card.writeBlock(FreshKey, block, Data).outcome, write);
        QCOMPARE(card.block(block), write == Card::Outcome::Done ? Data : before.mid(block * 16, 16));
    }

    void largeSectorGroups()
    {
        // Sector 32 with its group 1 (blocks 5-9, absolute 133-137) read-only.
        Card card(Uid);
        QCOMPARE(card.writeBlock(FreshKey, 143, trailer("FFFFFFFFFFFF", "DF0782")).outcome, Card::Outcome::Done);
        QCOMPARE(card.writeBlock(FreshKey, 132, Data).outcome, Card::Outcome::Done);
        QCOMPARE(card.writeBlock(FreshKey, 133, Data).outcome, Card::Outcome::Denied);
        QCOMPARE(card.writeBlock(FreshKey, 137, Data).outcome, Card::Outcome::Denied);
        QCOMPARE(card.writeBlock(FreshKey, 138, Data).outcome, Card::Outcome::Done);
        QCOMPARE(card.readBlock(FreshKey, 135).outcome, Card::Outcome::Done);
    }

    void manufacturerBlockIsReadOnly()
    {
        Card card(Uid);
        QCOMPARE(card.writeBlock(FreshKey, 0, Data).outcome, Card::Outcome::Denied);
        QCOMPARE(card.uid(), Uid);
        QCOMPARE(card.writeBlock(FreshKey, 1, Data).outcome, Card::Outcome::Done);
    }

    void trailerAccessBits_data()
    {
        QTest::addColumn<QByteArray>("accessBytes");
        QTest::addColumn<QByteArray>("newTrailer");
        QTest::addColumn<Card::Outcome>("outcome");
        QTest::addColumn<QByteArray>("keyBShown");
        // 011: key B alone may change the trailer, and key A cannot read key B.
        QTest::newRow("011 forbids a new key A")
            << QByteArray("7F0788") << trailer("A0A1A2A3A4A5", "7F0788") << Card::Outcome::Denied
            << QByteArray("000000000000");
        QTest::newRow("011 forbids even the same trailer with new key B")
            << QByteArray("7F0788") << trailer("FFFFFFFFFFFF", "7F0788", "B0B1B2B3B4B5") << Card::Outcome::Denied
            << QByteArray("000000000000");
        // 000: key A may change the keys but not the access bytes.
        QTest::newRow("000 allows a new key A") << QByteArray("FF0F00") << trailer("A0A1A2A3A4A5", "FF0F00")
                                                << Card::Outcome::Done << QByteArray("FFFFFFFFFFFF");
        QTest::newRow("000 forbids new access bytes") << QByteArray("FF0F00") << trailer("FFFFFFFFFFFF", "FF0780")
                                                      << Card::Outcome::Denied << QByteArray("FFFFFFFFFFFF");
        QTest::newRow("010 forbids a new key B")
            << QByteArray("7F0F08") << trailer("FFFFFFFFFFFF", "7F0F08", "B0B1B2B3B4B5") << Card::Outcome::Denied
            << QByteArray("FFFFFFFFFFFF");
    }
    void trailerAccessBits()
    {
        QFETCH(QByteArray, accessBytes);
        QFETCH(QByteArray, newTrailer);
        QFETCH(Card::Outcome, outcome);
        QFETCH(QByteArray, keyBShown);
        Card card = cardWithSector1(accessBytes.constData());
        const QByteArray before = card.block(7);
        QCOMPARE(card.writeBlock(FreshKey, 7, newTrailer).outcome, outcome);
        QCOMPARE(card.block(7), outcome == Card::Outcome::Done ? newTrailer : before);
        const QByteArray key = card.block(7).left(6);
        QCOMPARE(card.readBlock(key, 7).bytes.mid(10).toHex().toUpper(), keyBShown);
    }

    void inconsistentTrailerLocksSector()
    {
        Card card(Uid);
        QCOMPARE(card.writeBlock(FreshKey, 5, Data).outcome, Card::Outcome::Done);
        // New key A and the default tail, whose access bytes AD 85 22 disagree.
        const QByteArray written = QByteArray::fromHex("A0A1A2A3A4A5AD8522DFCEBBCADDBACE");
        const Card::Write write = card.writeBlock(FreshKey, 7, written);
        QCOMPARE(write.outcome, Card::Outcome::Done);
        QVERIFY(write.lockedSector);
        QCOMPARE(write.written, QByteArray::fromHex("000000000000AD8522DFCEBBCADDBACE"));
        QCOMPARE(card.block(7), written);
        QVERIFY(card.sectorLocked(1));
        QCOMPARE(card.readBlock(NewKey, 5).outcome, Card::Outcome::Locked);
        QCOMPARE(card.readBlock(FreshKey, 5).outcome, Card::Outcome::Locked);
        QCOMPARE(card.writeBlock(NewKey, 7, trailer("FFFFFFFFFFFF", "FF0780")).outcome, Card::Outcome::Locked);
        QCOMPARE(card.readDataBlocks(NewKey, 1, 3).outcome, Card::Outcome::Locked);
        QCOMPARE(card.block(5), Data);
        QVERIFY(!card.sectorLocked(0));
        QVERIFY(!card.sectorLocked(2));
        QCOMPARE(card.readBlock(FreshKey, 8).outcome, Card::Outcome::Done);
    }

    void readDataBlocks()
    {
        Card card(Uid);
        QCOMPARE(card.writeBlock(FreshKey, 130, Data).outcome, Card::Outcome::Done);
        const Card::Read read = card.readDataBlocks(FreshKey, 32, 15);
        QCOMPARE(read.outcome, Card::Outcome::Done);
        QCOMPARE(read.bytes, QByteArray(32, '\0') + Data + QByteArray(12 * 16, '\0'));
        // One block that key A may not read refuses the lot.
        Card guarded = cardWithSector1("DF05A2");
        QCOMPARE(guarded.readDataBlocks(FreshKey, 1, 3).outcome, Card::Outcome::Denied);
    }

    void imageRoundTrip()
    {
        Card card(Uid);
        QCOMPARE(card.writeBlock(FreshKey, 4, Data).outcome, Card::Outcome::Done);
        QCOMPARE(card.writeBlock(FreshKey, 255, trailer("A0A1A2A3A4A5", "FF0780")).outcome, Card::Outcome::Done);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("card.img"));
        QString error;
        QVERIFY(SaveCardImage(path, card, &error));
        QCOMPARE(QFileInfo(path).size(), qint64(Card::ImageSize));
        const auto loaded = LoadCardImage(path, &error);
        QVERIFY2(loaded, qPrintable(error));
        QCOMPARE(loaded->image(), card.image());
        QCOMPARE(loaded->uid(), Uid);
        QCOMPARE(loaded->readBlock(NewKey, 252).outcome, Card::Outcome::Done);
        QCOMPARE(loaded->readBlock(FreshKey, 4).bytes, Data);
    }

    void badImages_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte short") << Card::ImageSize - 1;
        QTest::newRow("one byte long") << Card::ImageSize + 1;
        QTest::newRow("1K card") << 1024;
    }
    void badImages()
    {
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("card.img"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, '\x11'));
        file.close();
        QString error;
        QVERIFY(!LoadCardImage(path, &error));
        QVERIFY(error.contains(path));
        QVERIFY(!Card::FromImage(QByteArray(size, '\x11')));
    }

    void missingFiles()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(!LoadCardImage(dir.filePath(QStringLiteral("none.img")), &error));
        QVERIFY(!error.isEmpty());
        error.clear();
        QVERIFY(!SaveCardImage(dir.filePath(QStringLiteral("no/such/dir/card.img")), Card(Uid), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(SimCardTest)
#include "tst_sim_card.moc"
