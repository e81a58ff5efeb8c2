#include "card/ApplicationDirectory.h"

#include <QTest>

using kavrel::card::AdministrationCodeName;
using kavrel::card::ApplicationDirectory;
using kavrel::card::ApplicationIdText;
using kavrel::card::BlockAddress;
using kavrel::card::BlockSize;
using kavrel::card::CardImage;
using kavrel::card::CrcCheck;
using kavrel::card::Directory;
using kavrel::card::DirectoryCrc;
using kavrel::card::DirectoryEntry;
using kavrel::card::ImageSize;
using kavrel::card::TrailerBlock;

namespace {

// A card of zeros whose sector 0 trailer carries the general-purpose byte,
// sector 0's blocks 1-2 the given 32 bytes and, when given, sector 16's blocks
// 64-66 the given 48 bytes. The trailers' keys are bytes no directory holds,
// so an ID read from a trailer shows.
CardImage directoryCard(int purpose, const QByteArray &sector0Hex, const QByteArray &sector16Hex = {})
{
    CardImage image = *CardImage::FromBytes(QByteArray(ImageSize, '\0'));
    const QByteArray trailer
        = QByteArray::fromHex("A0A1A2A3A4A5FF0780") + char(purpose) + QByteArray::fromHex("B0B1B2B3B4B5");
    image.setBlock(TrailerBlock(0), trailer);
    image.setBlock(TrailerBlock(16), trailer);
    const QByteArray sector0 = QByteArray::fromHex(sector0Hex);
    image.setBlock(1, sector0.left(BlockSize));
    image.setBlock(2, sector0.mid(BlockSize));
    if (!sector16Hex.isEmpty()) {
        const QByteArray sector16 = QByteArray::fromHex(sector16Hex);
        for (int b = 0; b < 3; ++b)
            image.setBlock(BlockAddress(16, b), sector16.mid(b * BlockSize, BlockSize));
    }
    return image;
}

// Thirty-two bytes: the CRC, the info byte, then the IDs as stored.
QByteArray sector0(const char *crcInfoAndIds)
{
    return QByteArray(crcInfoAndIds).leftJustified(64, '0');
}

QString crcText(CrcCheck check)
{
    switch (check) {
    case CrcCheck::Good:
        return QStringLiteral("good");
    case CrcCheck::Bad:
        return QStringLiteral("bad");
    case CrcCheck::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// "sector: ID" of every entry, "??" for an unknown ID.
QStringList entryTexts(const Directory &directory)
{
    QStringList texts;
    for (const DirectoryEntry &entry : directory.entries)
        texts.append(QStringLiteral("%1: %2").arg(entry.sector).arg(entry.id ? ApplicationIdText(*entry.id) : "??"));
    return texts;
}

// Entries of sectors first..last, all free but those given.
QStringList freeBut(int first, int last, const QMap<int, QString> &used)
{
    QStringList texts;
    for (int sector = first; sector <= last; ++sector)
        texts.append(QStringLiteral("%1: %2").arg(sector).arg(used.value(sector, QStringLiteral("0000"))));
    return texts;
}

} // namespace

Q_DECLARE_METATYPE(CardImage)

class ApplicationDirectoryTest : public QObject {
    Q_OBJECT

private slots:
    void crcKnownAnswers_data()
    {
        QTest::addColumn<QByteArray>("covered");
        QTest::addColumn<int>("crc");
        QTest::newRow("two applications in sectors 1 and 2")
            << QByteArray::fromHex(sector0("6F0151905190").mid(2)) << 0x6F;
        // The sample directory of the published directory description.
        QTest::newRow("published sample") << QByteArray::fromHex("89010108010801080000000000000400"
                                                                 "03100310021002100000000000001130")
                                                 .mid(1)
                                          << 0x89;
        QTest::newRow("NFC data in every sector")
            << QByteArray::fromHex("01" + QByteArray("03E1").repeated(15)) << 0x14;
    }
    void crcKnownAnswers()
    {
        QFETCH(QByteArray, covered);
        QFETCH(int, crc);
        QCOMPARE(int(DirectoryCrc(covered)), crc);
    }

    void administrationCodes_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("0000") << 0x0000 << "free";
        QTest::newRow("0001") << 0x0001 << "defect";
        QTest::newRow("0002") << 0x0002 << "reserved";
        QTest::newRow("0003") << 0x0003 << "additional directory info";
        QTest::newRow("0004") << 0x0004 << "card holder info";
        QTest::newRow("0005") << 0x0005 << "not applicable";
        QTest::newRow("0006 is no administration code") << 0x0006 << "";
        QTest::newRow("0100 is an application") << 0x0100 << "";
        QTest::newRow("E103") << 0xE103 << "";
    }
    void administrationCodes()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        QCOMPARE(AdministrationCodeName(std::uint16_t(id)), name);
    }

    void decoding_data()
    {
        QTest::addColumn<CardImage>("image");
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("crcs");
        QTest::addColumn<QStringList>("publisherProblems");
        QTest::addColumn<QList<QStringList>>("entries");

        const CardImage known = directoryCard(0xC1, sector0("6F0151905190"));
        QTest::newRow("known answer: CRC 6F, IDs stored low byte first")
            << known << 1 << QStringList{"good"} << QStringList{""}
            << QList<QStringList>{freeBut(1, 15, {{1, "9051"}, {2, "9051"}})};

        QTest::newRow("bad CRC, still decoded")
            << directoryCard(0xC1, sector0("6E0151905190")) << 1 << QStringList{"bad"} << QStringList{""}
            << QList<QStringList>{freeBut(1, 15, {{1, "9051"}, {2, "9051"}})};

        QTest::newRow("published sample: admin code, cluster 08") << directoryCard(0x81,
                                                                                   "89010108010801080000000000000400"
                                                                                   "03100310021002100000000000001130")
                                                                  << 1 << QStringList{"good"} << QStringList{""}
                                                                  << QList<QStringList>{freeBut(1, 15,
                                                                                                {{1, "0801"},
                                                                                                 {2, "0801"},
                                                                                                 {3, "0801"},
                                                                                                 {7, "0004"},
                                                                                                 {8, "1003"},
                                                                                                 {9, "1003"},
                                                                                                 {10, "1002"},
                                                                                                 {11, "1002"},
                                                                                                 {15, "3011"}})};

        // The last ID sits in block 2's last two bytes, next to the trailer;
        // the trailer's bytes change neither the IDs nor the CRC.
        QTest::newRow("last ID of sector 0, trailer untouched")
            << directoryCard(0xC1, sector0("0A015190").left(60) + "3412") << 1 << QStringList{"good"} << QStringList{""}
            << QList<QStringList>{freeBut(1, 15, {{1, "9051"}, {15, "1234"}})};

        const QByteArray second = QByteArray("BB0503E1").leftJustified(92, '0') + "2143";
        QTest::newRow("version 2: sector 16 for sectors 17-39, trailer untouched")
            << directoryCard(0xC2, sector0("6F0151905190"), second) << 2 << QStringList{"good", "good"}
            << QStringList{"", ""}
            << QList<QStringList>{freeBut(1, 15, {{1, "9051"}, {2, "9051"}}),
                                  freeBut(17, 39, {{17, "E103"}, {39, "4321"}})};

        QTest::newRow("version 2, bad CRC in sector 16")
            << directoryCard(0xC2, sector0("6F0151905190"), "BA05" + second.mid(4)) << 2 << QStringList{"good", "bad"}
            << QStringList{"", ""}
            << QList<QStringList>{freeBut(1, 15, {{1, "9051"}, {2, "9051"}}),
                                  freeBut(17, 39, {{17, "E103"}, {39, "4321"}})};

        // The publisher sector is the info byte's low six bits.
        const auto publisher = [](const char *info) {
            CardImage image = directoryCard(0xC1, sector0("000151905190"));
            QByteArray block = image.block(1);
            block[1] = char(QByteArray::fromHex(info)[0]);
            block[0] = char(DirectoryCrc(block.mid(1) + image.block(2)));
            image.setBlock(1, block);
            return image;
        };
        QTest::newRow("publisher sector 0") << publisher("00") << 1 << QStringList{"good"}
                                            << QStringList{"the card publisher sector 0 is a directory sector"}
                                            << QList<QStringList>{freeBut(1, 15, {{1, "9051"}, {2, "9051"}})};
        QTest::newRow("publisher sector 39, high bits ignored")
            << publisher("E7") << 1 << QStringList{"good"} << QStringList{""}
            << QList<QStringList>{freeBut(1, 15, {{1, "9051"}, {2, "9051"}})};
        QTest::newRow("publisher sector 40")
            << publisher("28") << 1 << QStringList{"good"}
            << QStringList{"the card publisher sector 40 does not exist (sectors 0-39)"}
            << QList<QStringList>{freeBut(1, 15, {{1, "9051"}, {2, "9051"}})};
        QTest::newRow("publisher sector 16 with version 1")
            << publisher("10") << 1 << QStringList{"good"} << QStringList{""}
            << QList<QStringList>{freeBut(1, 15, {{1, "9051"}, {2, "9051"}})};
        CardImage sixteen = publisher("10");
        sixteen.setBlock(TrailerBlock(0), sixteen.block(TrailerBlock(0)).replace(9, 1, "\xC2"));
        for (int b = 0; b < 3; ++b)
            sixteen.setBlock(BlockAddress(16, b), QByteArray::fromHex(second).mid(b * BlockSize, BlockSize));
        QTest::newRow("publisher sector 16 with version 2")
            << sixteen << 2 << QStringList{"good", "good"}
            << QStringList{"the card publisher sector 16 is a directory sector", ""}
            << QList<QStringList>{freeBut(1, 15, {{1, "9051"}, {2, "9051"}}),
                                  freeBut(17, 39, {{17, "E103"}, {39, "4321"}})};

        CardImage unknownBlock2 = known;
        unknownBlock2.forgetBlock(2);
        QStringList halfKnown = freeBut(1, 15, {{1, "9051"}, {2, "9051"}});
        for (int sector = 8; sector <= 15; ++sector)
            halfKnown[sector - 1] = QStringLiteral("%1: ??").arg(sector);
        QTest::newRow("block 2 unknown: CRC cannot be checked")
            << unknownBlock2 << 1 << QStringList{"unknown"} << QStringList{""} << QList<QStringList>{halfKnown};
    }
    void decoding()
    {
        QFETCH(CardImage, image);
        QFETCH(int, version);
        QFETCH(QStringList, crcs);
        QFETCH(QStringList, publisherProblems);
        QFETCH(QList<QStringList>, entries);
        const ApplicationDirectory directory = ReadApplicationDirectory(image);
        QVERIFY(directory.present);
        QCOMPARE(directory.problem, QString());
        QCOMPARE(directory.version, version);
        QCOMPARE(directory.directories.size(), crcs.size());
        for (int i = 0; i < crcs.size(); ++i) {
            const Directory &part = directory.directories[i];
            QCOMPARE(part.sector, i == 0 ? 0 : 16);
            QCOMPARE(crcText(part.crc), crcs[i]);
            QCOMPARE(part.publisherProblem, publisherProblems[i]);
            QCOMPARE(entryTexts(part), entries[i]);
        }
    }

    void whetherThereIsOne_data()
    {
        QTest::addColumn<CardImage>("image");
        QTest::addColumn<bool>("purposeKnown");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("problem");
        const QByteArray directory = sector0("6F0151905190");
        QTest::newRow("transport byte 69: none") << directoryCard(0x69, directory) << true << false << "";
        QTest::newRow("bit 0x80 clear, version bits set") << directoryCard(0x41, directory) << true << false << "";
        QTest::newRow("version 0") << directoryCard(0x80, directory) << true << true
                                   << "directory version 0 is not known (1 and 2 are)";
        QTest::newRow("version 3") << directoryCard(0xC3, directory) << true << true
                                   << "directory version 3 is not known (1 and 2 are)";
        CardImage unknown = directoryCard(0xC1, directory);
        unknown.forget(TrailerBlock(0), CardImage::GeneralPurposeOffset, 1);
        QTest::newRow("general-purpose byte unknown") << unknown << false << false << "";
    }
    void whetherThereIsOne()
    {
        QFETCH(CardImage, image);
        QFETCH(bool, purposeKnown);
        QFETCH(bool, present);
        QFETCH(QString, problem);
        const ApplicationDirectory directory = ReadApplicationDirectory(image);
        QCOMPARE(directory.generalPurposeByte.has_value(), purposeKnown);
        QCOMPARE(directory.present, present);
        QCOMPARE(directory.problem, problem);
        QVERIFY(directory.directories.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ApplicationDirectoryTest)
#include "tst_application_directory.moc"
