#include "card/CardGeometry.h"
#include "card/DumpFile.h"
#include "card/FactoryCard.h"
#include "sim/Card.h"
#include "sim/CardFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using kavrel::card::BlockAddress;
using kavrel::card::BlockCount;
using kavrel::card::BlocksInSector;
using kavrel::card::BlockSize;
using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::card::DumpLoad;
using kavrel::card::FactoryCard;
using kavrel::card::ImageSize;
using kavrel::card::IsTrailer;
using kavrel::card::SectorOfBlock;
using kavrel::result::Check;
using kavrel::sim::Card;
using kavrel::sim::ReadCardFile;

// Qt needs these declarations to carry the types through addColumn() and QFETCH. They have to
// stand outside any namespace.
Q_DECLARE_METATYPE(Card::Outcome)
Q_DECLARE_METATYPE(DumpFormat)
Q_DECLARE_METATYPE(CardImage)

namespace {

const QByteArray Uid = QByteArray::fromHex("CAFE0102");
const QByteArray FreshKey = QByteArray::fromHex("FFFFFFFFFFFF");
const QByteArray NewKey = QByteArray::fromHex("A0A1A2A3A4A5");
const QByteArray Data = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
// Key A, access bytes FF 07 80, the byte 69 and key B. This is the stored form; a keyed read shows
// zeros in place of key A.
const QByteArray FactoryTrailerBytes = QByteArray::fromHex("FFFFFFFFFFFFFF078069FFFFFFFFFFFF");

// Joins 6 + 3 + 1 + 6 bytes into a trailer of 16. fromHex() skips characters that are not
// hexadecimal without a word, so a mistyped argument would give a shorter trailer and no error.
QByteArray trailer(const char *keyA, const char *accessBytes, const char *keyB = "FFFFFFFFFFFF")
{
    return QByteArray::fromHex(QByteArray(keyA) + accessBytes + "69" + keyB);
}

// A fresh card whose sector 1 (blocks 4-7) has the given access bytes.
Card cardWithSector1(const char *accessBytes)
{
    // The trailer is written through the card's own rules, which works because a fresh sector
    // takes FreshKey and lets key A write the trailer. Key A stays the same, so callers go on
    // using FreshKey. Pass consistent access bytes only: others would also report Done, but lock
    // the sector.
    Card card(Uid);
    const Card::Write write = card.writeBlock(FreshKey, 7, trailer("FFFFFFFFFFFF", accessBytes));
    // The write stands outside the assertion because Q_ASSERT disappears in release builds, and
    // the write would go with it.
    Q_ASSERT(write.outcome == Card::Outcome::Done);
    return card;
}

// A card whose bytes change from one to the next, unlike a fresh card's.
CardImage patternedCard()
{
    // Byte i is i * 7 + 1 modulo 256: block 0 starts 01 08 0F, block 1 starts 71. The pattern
    // repeats every 256 bytes, that is every 16 blocks. The array has the full image size, which
    // the dereference below relies on.
    QByteArray bytes(ImageSize, '\0');
    for (int i = 0; i < ImageSize; ++i)
        bytes[i] = char(i * 7 + 1);
    return *CardImage::FromBytes(bytes);
}

// The sectors of the patterned card that are named, the rest unknown.
CardImage patternedSectors(const QList<int> &sectors)
{
    const CardImage full = patternedCard();
    // A new image knows no bytes; setBlock() makes the copied ones known. known() tells the two
    // apart later, even where an unknown byte happens to look like a real one.
    CardImage image;
    for (int sector : sectors) {
        for (int block = 0; block < BlocksInSector(sector); ++block)
            image.setBlock(BlockAddress(sector, block), full.block(BlockAddress(sector, block)));
    }
    return image;
}

// Returns the path, or an empty string if the file could not be opened or written in full; callers
// must test for that. The QFile is closed on return, so its buffer has reached the file before the
// caller reads it.
QString written(const QTemporaryDir &dir, const QString &name, const QByteArray &contents)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return {};
    return path;
}

} // namespace

class SimCardTest : public QObject {
    Q_OBJECT

private slots:
    void freshCardIsAFactoryCard()
    {
        const Card card(Uid);
        QCOMPARE(card.dump(), FactoryCard(Uid));
        QCOMPARE(card.uid(), Uid);
    }

    // Sectors 0-31 have 4 blocks and sectors 32-39 have 16. Block 127 is 127 / 4 = 31; from 128 on
    // it is 32 + (block - 128) / 16, so 143 is still 32, 144 is 33 and 255 is 39.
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
        // Trailers are the last blocks of their sectors: 3 in a small one, 128 + 15 = 143 in the
        // first large one, and 255 at the end of the card.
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
        // Only key A is hidden. Under the factory access bytes key A may read key B, so the last
        // six bytes come back as stored.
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
        // The whole image is kept, so a refused write that touched some other block would show as
        // well.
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
        // The reported bytes have key A as zeros, as a later read would show them, although the
        // card now stores A0A1A2A3A4A5.
        QCOMPARE(write.written, QByteArray::fromHex("000000000000FF078069FFFFFFFFFFFF"));
        QVERIFY(!write.lockedSector);
        // The new key counts from the next access on, without any step in between: the old key
        // fails at once, even for a data block.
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
        QTest::newRow("written with key B only")
            << QByteArray("787788") << 6 << Card::Outcome::Done << Card::Outcome::Denied;
        QTest::newRow("key B only") << QByteArray("DF05A2") << 5 << Card::Outcome::Denied << Card::Outcome::Denied;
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
        // DF0782 sets bit 1 of C2 only, so group 1 becomes 010. The writes below probe both its
        // edges: 132 and 138 are just outside, 133 and 137 just inside.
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
        // Block 0 is refused although its group has the transport condition, so this rule stands
        // apart from the access bits. Block 1 shows that the rest of the sector stays writable.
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
        QTest::newRow("011 forbids a new key A") << QByteArray("7F0788") << trailer("A0A1A2A3A4A5", "7F0788")
                                                 << Card::Outcome::Denied << QByteArray("000000000000");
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
        // The data goes in first, since nothing can be written to the sector once it is locked.
        QCOMPARE(card.writeBlock(FreshKey, 5, Data).outcome, Card::Outcome::Done);
        // New key A and the default tail, whose access bytes AD 85 22 disagree.
        const QByteArray written = QByteArray::fromHex("A0A1A2A3A4A5AD8522DFCEBBCADDBACE");
        const Card::Write write = card.writeBlock(FreshKey, 7, written);
        // The card accepts the bad trailer and reports Done; lockedSector alone tells that the
        // sector is lost.
        QCOMPARE(write.outcome, Card::Outcome::Done);
        QVERIFY(write.lockedSector);
        QCOMPARE(write.written, QByteArray::fromHex("000000000000AD8522DFCEBBCADDBACE"));
        QCOMPARE(card.block(7), written);
        QVERIFY(card.sectorLocked(1));
        // Locked comes before the key check: the new key and the old one get the same answer, and
        // neither is reported as wrong.
        QCOMPARE(card.readBlock(NewKey, 5).outcome, Card::Outcome::Locked);
        QCOMPARE(card.readBlock(FreshKey, 5).outcome, Card::Outcome::Locked);
        // Even a good trailer with the right key is refused, so the lock cannot be undone by
        // writing.
        QCOMPARE(card.writeBlock(NewKey, 7, trailer("FFFFFFFFFFFF", "FF0780")).outcome, Card::Outcome::Locked);
        QCOMPARE(card.readDataBlocks(NewKey, 1, 3).outcome, Card::Outcome::Locked);
        // Locking bars access but erases nothing: the image still holds the data. The checks below
        // make sure that the neighbouring sectors 0 and 2 stay open.
        QCOMPARE(card.block(5), Data);
        QVERIFY(!card.sectorLocked(0));
        QVERIFY(!card.sectorLocked(2));
        QCOMPARE(card.readBlock(FreshKey, 8).outcome, Card::Outcome::Done);
    }

    void readDataBlocks()
    {
        Card card(Uid);
        QCOMPARE(card.writeBlock(FreshKey, 130, Data).outcome, Card::Outcome::Done);
        // Asks for 15 blocks of sector 32, all but its trailer. Block 130 is the third of them, so
        // its data follows 2 * 16 = 32 zero bytes and precedes 12 * 16 more.
        const Card::Read read = card.readDataBlocks(FreshKey, 32, 15);
        QCOMPARE(read.outcome, Card::Outcome::Done);
        QCOMPARE(read.bytes, QByteArray(32, '\0') + Data + QByteArray(12 * 16, '\0'));
        // One block that key A may not read refuses the lot.
        Card guarded = cardWithSector1("DF05A2");
        // DF05A2 closes only block 5; blocks 4 and 6 would be readable alone. The result is
        // Denied, not a shorter run of bytes.
        QCOMPARE(guarded.readDataBlocks(FreshKey, 1, 3).outcome, Card::Outcome::Denied);
    }

    // Saved by its name's format and read back by it, unchanged.
    void everyFormatRoundTrips_data()
    {
        // The extension picks the format, in either case of letters, and an unknown one such as
        // .img means a raw image. The format column says what the file has to contain.
        QTest::addColumn<QString>("name");
        QTest::addColumn<DumpFormat>("format");
        QTest::newRow("mct") << "card.mct" << DumpFormat::Mct;
        QTest::newRow("json") << "card.json" << DumpFormat::Json;
        QTest::newRow("bin") << "card.bin" << DumpFormat::Binary;
        QTest::newRow("mfd") << "card.mfd" << DumpFormat::Binary;
        QTest::newRow("eml") << "card.eml" << DumpFormat::Eml;
        QTest::newRow("upper-case extension") << "CARD.MCT" << DumpFormat::Mct;
        QTest::newRow("raw image of another name") << "card.img" << DumpFormat::Binary;
    }
    void everyFormatRoundTrips()
    {
        QFETCH(QString, name);
        QFETCH(DumpFormat, format);
        Card card(Uid);
        // One data block and the last trailer are changed, so the file differs from a fresh card
        // near both ends, and a key change has to survive as well.
        QCOMPARE(card.writeBlock(FreshKey, 4, Data).outcome, Card::Outcome::Done);
        QCOMPARE(card.writeBlock(FreshKey, 255, trailer("A0A1A2A3A4A5", "FF0780")).outcome, Card::Outcome::Done);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const Check savedFile = SaveCardFile(path, card);
        QVERIFY2(savedFile.ok(), qPrintable(savedFile.message()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Parsing with the format given checks what SaveCardFile() wrote. ReadCardFile() below has
        // to find the format by itself, so the two directions are tested apart.
        const DumpLoad parsed = ParseDump(file.readAll(), format, path);
        QVERIFY2(parsed.ok(), qPrintable(parsed.message()));
        QCOMPARE(parsed.value().bytes(), card.image());
        const DumpLoad dumpLoad = ReadCardFile(path);
        QVERIFY2(dumpLoad.ok(), qPrintable(dumpLoad.message()));
        const CardImage &dump = dumpLoad.value();
        // Another UID shows that nothing of the file was taken from a fresh card.
        const Card loaded(dump, QByteArray::fromHex("0BADCAFE"));
        QCOMPARE(loaded.image(), card.image());
        // Block 252 lies in sector 39, whose key A was changed through block 255, so this passes
        // only if the file kept key A itself and not the zeros a read shows.
        QCOMPARE(loaded.readBlock(NewKey, 252).outcome, Card::Outcome::Done);
        QCOMPARE(loaded.readBlock(FreshKey, 4).bytes, Data);
    }

    // Every byte the file knows is the card's; every other is a fresh card's:
    // zeros, factory trailers, block 0 of the UID given.
    void unknownBytesAreFactoryBlank_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<CardImage>("known");
        const CardImage sector1 = patternedSectors({1});
        CardImage someDigits = patternedSectors({1, 0, 32});
        someDigits.forget(5, 0, 16);
        someDigits.forget(7, 10, 6);
        someDigits.forget(0, 4, 12);
        const CardImage small = patternedSectors(QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
        QByteArray emlLines;
        for (int block = 0; block < 64; ++block)
            emlLines += small.block(block).toHex() + '\n';
        QTest::newRow("mct with sector 1 only")
            << "one.mct" << FormatDump(sector1, DumpFormat::Mct).contents << sector1;
        QTest::newRow("mct with unknown digits")
            << "some.mct" << FormatDump(someDigits, DumpFormat::Mct).contents << someDigits;
        QTest::newRow("json with sector 1 only")
            << "one.json" << FormatDump(sector1, DumpFormat::Json).contents << sector1;
        QTest::newRow("raw sectors 0-15") << "small.bin" << small.bytes().left(1024) << small;
        QTest::newRow("raw sectors 0-15 of another name") << "small.img" << small.bytes().left(1024) << small;
        QTest::newRow("eml of sectors 0-15") << "small.eml" << emlLines << small;
    }
    void unknownBytesAreFactoryBlank()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(CardImage, known);
        QTemporaryDir dir;
        const QString path = written(dir, name, contents);
        QVERIFY(!path.isEmpty());
        const DumpLoad dumpLoad = ReadCardFile(path);
        QVERIFY2(dumpLoad.ok(), qPrintable(dumpLoad.message()));
        const CardImage &dump = dumpLoad.value();
        const Card card(dump, Uid);
        const QByteArray freshBlock0 = QByteArray::fromHex("CAFE0102"
                                                           "37"
                                                           "180200"
                                                           "0000000000000000");
        for (int block = 0; block < BlockCount; ++block) {
            const QByteArray fresh = block == 0 ? freshBlock0
                : IsTrailer(block)              ? FactoryTrailerBytes
                                                : QByteArray(BlockSize, '\0');
            for (int position = 0; position < BlockSize; ++position) {
                const char expected = known.known(block, position) ? known.block(block)[position] : fresh[position];
                QVERIFY2(card.block(block)[position] == expected,
                         qPrintable(QStringLiteral("block %1, byte %2").arg(block).arg(position)));
            }
        }
    }

    void badFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("mentions");
        // A name that tells no format gets the names that do.
        QTest::addColumn<bool>("namesTheFormats");
        QTest::newRow("empty") << "card.img" << QByteArray() << QStringList{"card.img: 0 bytes"} << true;
        QTest::newRow("one byte short") << "card.img" << QByteArray(ImageSize - 1, '\x11')
                                        << QStringList{"card.img: 4095 bytes"} << true;
        QTest::newRow("one byte long") << "card.img" << QByteArray(ImageSize + 1, '\x11')
                                       << QStringList{"card.img: 4097 bytes"} << true;
        QTest::newRow("bin of 1000 bytes")
            << "card.bin" << QByteArray(1000, '\x11') << QStringList{"card.bin: 1000 bytes"} << false;
        QTest::newRow("mct with a bad digit")
            << "card.mct" << QByteArray("+Sector: 3\n\n0000000000000000000000000000000X\n")
            << QStringList{"card.mct:3:", "column 32"} << false;
        QTest::newRow("eml of 10 lines") << "card.eml" << (QByteArray(32, '0') + '\n').repeated(10)
                                         << QStringList{"card.eml: 10 blocks"} << false;
        QTest::newRow("json that is not JSON")
            << "card.json" << QByteArray("+Sector: 1\n") << QStringList{"card.json:1:"} << false;
    }
    void badFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, mentions);
        QFETCH(bool, namesTheFormats);
        QTemporaryDir dir;
        const QString path = written(dir, name, contents);
        QVERIFY(!path.isEmpty());
        const QString error = ReadCardFile(path).message();
        QVERIFY2(error.startsWith(path), qPrintable(error));
        for (const QString &words : mentions)
            QVERIFY2(error.contains(words), qPrintable(error));
        QCOMPARE(error.contains(QStringLiteral("does not end in .mct, .json, .bin, .mfd, .eml")), namesTheFormats);
    }

    // Card::FromImage() is stricter than ReadCardFile(): 1024 bytes are refused here, while a raw
    // file of that size loads with the remaining blocks filled in.
    void rawImageTakesExactlyACard_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte short") << ImageSize - 1;
        QTest::newRow("one byte long") << ImageSize + 1;
        QTest::newRow("1K card") << 1024;
    }
    void rawImageTakesExactlyACard()
    {
        QFETCH(int, size);
        QVERIFY(!Card::FromImage(QByteArray(size, '\x11')));
        // A full image is accepted and kept byte for byte, although the pattern makes no sensible
        // trailers.
        QCOMPARE(Card::FromImage(patternedCard().bytes())->image(), patternedCard().bytes());
    }

    void missingFiles()
    {
        QTemporaryDir dir;
        // Not there at all: the name is not the trouble.
        const QString missing = dir.filePath(QStringLiteral("none.img"));
        const DumpLoad load = ReadCardFile(missing);
        QVERIFY(!load.ok());
        QVERIFY2(load.message().contains(missing), qPrintable(load.message()));
        // The name ends in .img, so a check of the name alone would add the hint; for a file that
        // cannot be opened it would mislead.
        QVERIFY(!load.message().contains(QStringLiteral("does not end in")));
        // The parent directories do not exist, so saving has to fail and name the path, not create
        // them.
        const QString unwritable = dir.filePath(QStringLiteral("no/such/dir/card.img"));
        const Check saved = SaveCardFile(unwritable, Card(Uid));
        QVERIFY(!saved.ok());
        QVERIFY2(saved.message().contains(unwritable), qPrintable(saved.message()));
    }
};

// Runs under a plain core application, which is enough for the temporary files and needs no
// display.
QTEST_GUILESS_MAIN(SimCardTest)
#include "tst_sim_card.moc"
