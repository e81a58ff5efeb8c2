#include "card/DumpFile.h"
#include "card/JsonDump.h"
#include "tests/support/SpecialFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using kavrel::card::BlockAddress;
using kavrel::card::BlockCount;
using kavrel::card::BlocksInSector;
using kavrel::card::BlockSize;
using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::card::DumpFormatNamed;
using kavrel::card::DumpFormatNames;
using kavrel::card::DumpFormatOfContents;
using kavrel::card::DumpFormatOfPath;
using kavrel::card::DumpLoad;
using kavrel::card::DumpSave;
using kavrel::card::DumpText;
using kavrel::card::MaxDumpFileSize;

// Lets DumpFormat be the type of a QTest data column, whose values pass through Qt's meta-type
// system.
Q_DECLARE_METATYPE(DumpFormat)

namespace {

// KAVREL_CARD_FIXTURES has to expand to a plain string literal, because it is joined to the "/" at
// compile time.
QString fixture(const QString &name)
{
    return QStringLiteral(KAVREL_CARD_FIXTURES "/") + name;
}

// Reads without QIODevice::Text, so CRLF line ends and other raw bytes arrive unchanged and
// byte-for-byte comparisons mean something. QVERIFY cannot be used here, since it returns no value
// from the function it leaves; hence qFatal.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", qPrintable(path));
    return file.readAll();
}

// For fixtures that must be readable. Tests that expect a refusal call the reader themselves and
// look at the message.
CardImage load(const QString &name, DumpFormat format)
{
    const DumpLoad loaded = ReadDumpFile(fixture(name), format);
    if (!loaded.ok())
        qFatal("%s", qPrintable(loaded.message()));
    return loaded.value();
}

// The test card as every complete fixture holds it.
CardImage testCard()
{
    // Built directly from the bytes and not through ReadDumpFile, so the expected image does not
    // depend on the dump reader under test. card.bin must hold an image that FromBytes accepts.
    return *CardImage::FromBytes(contentsOf(fixture("card.bin")));
}

// The sectors the MCT fixtures hold: 0, 1, 5 and 32, of which block 6 was not
// read and sector 1's key B neither.
CardImage partialTestCard()
{
    const CardImage card = testCard();
    // A new image knows no byte, so whatever is not copied below stays unknown.
    CardImage partial;
    // Sectors 0, 1 and 5 have 4 blocks and sector 32 has 16, so 28 blocks or 448 bytes are copied.
    // Sector 32 is included to cover the larger sector size.
    for (int sector : {0, 1, 5, 32}) {
        for (int b = 0; b < BlocksInSector(sector); ++b)
            partial.setBlock(BlockAddress(sector, b), card.block(BlockAddress(sector, b)));
    }
    // Has to follow the copy, which would otherwise make these bytes known again. Block 6 is the
    // third block of sector 1, which covers blocks 4 to 7.
    partial.forgetBlock(6);
    // Block 7, from byte 10, 6 bytes: key B takes bytes 10 to 15 of a sector's last block. With
    // block 6 that makes 22 bytes forgotten, so 426 bytes are known and 3670 are not.
    partial.forget(7, 10, 6);
    return partial;
}

// The first 16 sectors of the test card, the rest unknown.
CardImage smallTestCard()
{
    const CardImage card = testCard();
    CardImage small;
    // 16 sectors of 4 blocks are 64 blocks, or 1024 bytes.
    for (int block = 0; block < 64; ++block)
        small.setBlock(block, card.block(block));
    return small;
}

// Makes a broken JSON file out of the good fixture, so that a refusal can be traced to one change.
// Every occurrence of the searched text is replaced, so a text that also stands elsewhere changes
// there too. A text that is not found stops the program, as the unchanged fixture would test
// nothing.
QByteArray jsonFixtureWith(const QByteArray &from, const QByteArray &to)
{
    QByteArray text = contentsOf(fixture("card.json"));
    if (!text.contains(from))
        qFatal("fixture text %s not found", from.constData());
    return text.replace(from, to);
}

} // namespace

class DumpFilesTest : public QObject {
    Q_OBJECT

private slots:
    void formatOfPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("known");
        QTest::addColumn<DumpFormat>("format");
        QTest::newRow("mct") << "dumps/card.mct" << true << DumpFormat::Mct;
        QTest::newRow("json") << "card.json" << true << DumpFormat::Json;
        QTest::newRow("bin") << "card.bin" << true << DumpFormat::Binary;
        QTest::newRow("mfd, upper case") << "CARD.MFD" << true << DumpFormat::Binary;
        QTest::newRow("eml") << "/tmp/x.y/card.eml" << true << DumpFormat::Eml;
        QTest::newRow("text") << "card.txt" << false << DumpFormat::Mct;
        QTest::newRow("no extension") << "card" << false << DumpFormat::Mct;
        QTest::newRow("dot in folder only") << "dumps.json/card" << false << DumpFormat::Mct;
        // What a stopped dump leaves beside its file has that file's format.
        QTest::newRow("partial mct") << "keep.mct.partial" << true << DumpFormat::Mct;
        QTest::newRow("partial json, upper case") << "dumps/K.JSON.PARTIAL" << true << DumpFormat::Json;
        QTest::newRow("partial of nothing") << ".partial" << false << DumpFormat::Mct;
        QTest::newRow("partial of a text file") << "card.txt.partial" << false << DumpFormat::Mct;
    }
    void formatOfPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, known);
        QFETCH(DumpFormat, format);
        const auto found = DumpFormatOfPath(path);
        QCOMPARE(found.has_value(), known);
        if (known)
            QCOMPARE(*found, format);
    }

    void formatNames()
    {
        // Ties the two functions together: a name that is listed must also be accepted.
        for (const QString &name : DumpFormatNames())
            QVERIFY2(DumpFormatNamed(name), qPrintable(name));
        QVERIFY(!DumpFormatNamed("txt"));
        QVERIFY(!DumpFormatNamed(""));
        // A format name is recognised in capitals as well.
        QCOMPARE(DumpFormatNamed("JSON"), std::optional(DumpFormat::Json));
    }

    // What comes on standard input has no name to tell its format.
    void formatOfContents_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<DumpFormat>("format");
        const QByteArray bom = "\xEF\xBB\xBF";
        QTest::newRow("mct") << contentsOf(fixture("partial.mct")) << DumpFormat::Mct;
        QTest::newRow("mct with comments, lower case, CRLF") << contentsOf(fixture("commented.mct")) << DumpFormat::Mct;
        QTest::newRow("mct with a byte order mark") << bom + contentsOf(fixture("partial.mct")) << DumpFormat::Mct;
        QTest::newRow("json mfc v2") << contentsOf(fixture("card.json")) << DumpFormat::Json;
        QTest::newRow("json mfc v3") << contentsOf(fixture("card-mfc-v3.json")) << DumpFormat::Json;
        QTest::newRow("json after blank lines") << "\n  \n" + contentsOf(fixture("card.json")) << DumpFormat::Json;
        QTest::newRow("bin") << contentsOf(fixture("card.bin")) << DumpFormat::Binary;
        QTest::newRow("mfd of 1024 bytes") << contentsOf(fixture("card-1k.mfd")) << DumpFormat::Binary;
        QTest::newRow("bin whose UID begins with {")
            << "{" + contentsOf(fixture("card.bin")).mid(1) << DumpFormat::Binary;
        QTest::newRow("4096 printable bytes") << QByteArray(4096, 'A') << DumpFormat::Binary;
        // The raw reader names the size that no raw dump has.
        QTest::newRow("bytes that are not text") << QByteArray("\x01\x02\x03") << DumpFormat::Binary;
        QTest::newRow("eml") << contentsOf(fixture("card.eml")) << DumpFormat::Eml;
        QTest::newRow("eml with a byte order mark") << bom + contentsOf(fixture("card.eml")) << DumpFormat::Eml;
        // The eml reader counts the blocks and names the line that is wrong.
        QTest::newRow("eml cut short") << contentsOf(fixture("card.eml")).left(33 * 3) << DumpFormat::Eml;
    }
    void formatOfContents()
    {
        QFETCH(QByteArray, contents);
        QFETCH(DumpFormat, format);
        const auto found = DumpFormatOfContents(contents, "standard input");
        QVERIFY2(found.ok(), qPrintable(found.message()));
        QCOMPARE(found.value(), format);
    }

    void contentsOfNoFormat_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nothing") << QByteArray() << "standard input: it is empty";
        QTest::newRow("blank lines") << QByteArray("\n \r\n\t\n") << "standard input: it holds only blank lines";
        QTest::newRow("one line") << QByteArray("hello\n") << "standard input: a line of text in none of the";
        // A key file shows only its shape, never a key.
        QTest::newRow("a key file") << QByteArray("FFFFFFFFFFFF\nA0A1A2A3A4A5\n")
                                    << "standard input: 2 lines of text in none of the dump formats";
    }
    void contentsOfNoFormat()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, reason);
        const auto found = DumpFormatOfContents(contents, "standard input");
        QVERIFY(!found.ok());
        QVERIFY2(found.message().startsWith(reason), qPrintable(found.message()));
        QVERIFY2(!found.message().contains("A0A1"), qPrintable(found.message()));
    }

    void fixturesRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<DumpFormat>("format");
        QTest::addColumn<CardImage>("expected");
        QTest::newRow("bin") << "card.bin" << DumpFormat::Binary << testCard();
        QTest::newRow("eml") << "card.eml" << DumpFormat::Eml << testCard();
        QTest::newRow("json mfc v2") << "card.json" << DumpFormat::Json << testCard();
        QTest::newRow("json mfc v3") << "card-mfc-v3.json" << DumpFormat::Json << testCard();
        // A short dump is valid, but the blocks after the 64th must come out unknown and not as
        // zeros.
        QTest::newRow("mfd of 1024 bytes") << "card-1k.mfd" << DumpFormat::Binary << smallTestCard();
        QTest::newRow("json mfcard of 64 blocks") << "card-1k-mfcard.json" << DumpFormat::Json << smallTestCard();
        QTest::newRow("mct") << "partial.mct" << DumpFormat::Mct << partialTestCard();
        // Comments, letter case and line ends carry no card data, so this file must give the same
        // image as partial.mct.
        QTest::newRow("mct with comments, lower case, CRLF") << "commented.mct" << DumpFormat::Mct << partialTestCard();
    }
    void fixturesRead()
    {
        QFETCH(QString, name);
        QFETCH(DumpFormat, format);
        QFETCH(CardImage, expected);
        const CardImage image = load(name, format);
        // Compared as hex first, so that a failure prints readable digits. Equal bytes are not
        // enough: bytes() gives 00 for an unknown byte, which looks the same as a known 00. The
        // count and the final comparison of the images tell these apart.
        QCOMPARE(image.bytes().toHex(), expected.bytes().toHex());
        QCOMPARE(image.unknownByteCount(), expected.unknownByteCount());
        QVERIFY(image == expected);
    }

    // Read, write, compare bytes: reader and writer agree.
    void fixturesRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<DumpFormat>("format");
        // A fixture belongs here just if it has the writer's exact layout. commented.mct cannot:
        // it reads as the same image as partial.mct, so it would be written as partial.mct.
        QTest::newRow("bin") << "card.bin" << DumpFormat::Binary;
        QTest::newRow("eml") << "card.eml" << DumpFormat::Eml;
        QTest::newRow("mct") << "partial.mct" << DumpFormat::Mct;
    }
    void fixturesRoundTrip()
    {
        QFETCH(QString, name);
        QFETCH(DumpFormat, format);
        const DumpText written = FormatDump(load(name, format), format);
        QCOMPARE(written.contents, contentsOf(fixture(name)));
        // The raw and eml fixtures hold complete cards, and MCT can mark the gaps of the partial
        // one, so nothing is lost.
        QVERIFY(!written.lossy);
    }

    // Qt writes JSON keys in its own order, so the JSON round trip compares
    // the images and then the bytes of a second write.
    void jsonRoundTrip_data()
    {
        QTest::addColumn<CardImage>("image");
        QTest::newRow("complete card") << testCard();
        QTest::newRow("unknown sectors, blocks and bytes") << partialTestCard();
        // All 4096 bytes are unknown, and the file must still be readable and say so.
        QTest::newRow("nothing known") << CardImage();
    }
    void jsonRoundTrip()
    {
        QFETCH(CardImage, image);
        const DumpText first = FormatDump(image, DumpFormat::Json);
        QVERIFY(!first.lossy);
        // The last argument is not opened as a file; it is the name that error messages start
        // with.
        const DumpLoad reread = ParseDump(first.contents, DumpFormat::Json, "card.json");
        QVERIFY2(reread.ok(), qPrintable(reread.message()));
        QVERIFY(reread.value() == image);
        QCOMPARE(FormatDump(reread.value(), DumpFormat::Json).contents, first.contents);
    }

    void byteOrderMarkIgnored_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<DumpFormat>("format");
        QTest::newRow("mct") << "partial.mct" << DumpFormat::Mct;
        QTest::newRow("eml") << "card.eml" << DumpFormat::Eml;
    }
    void byteOrderMarkIgnored()
    {
        QFETCH(QString, name);
        QFETCH(DumpFormat, format);
        // These three bytes are the UTF-8 byte order mark. If they were kept they would become
        // part of the first line, which would then be neither a sector line nor hexadecimal
        // digits.
        const DumpLoad loaded = ParseDump("\xEF\xBB\xBF" + contentsOf(fixture(name)), format, name);
        QVERIFY2(loaded.ok(), qPrintable(loaded.message()));
        QVERIFY(loaded.value() == load(name, format));
    }

    void mctKeepsUnknownBytes()
    {
        const CardImage partial = partialTestCard();
        const QByteArray text = FormatDump(partial, DumpFormat::Mct).contents;
        // Block 7 as a whole line: 12 digits of key A, 8 digits of access bytes, then two dashes
        // for each of the 6 unknown bytes of key B.
        QVERIFY(text.contains("\nFFFFFFFFFFFFFF078069------------\n"));
        // A sector of which nothing is known is left out, and reading takes an absent sector as
        // unknown. Block 6 is different: its sector is written, and a sector with fewer blocks
        // than it should have is refused, so the unread block needs its own line.
        QVERIFY(!text.contains("+Sector: 2\n"));
        const DumpLoad reread = ParseDump(text, DumpFormat::Mct, "card.mct");
        QVERIFY(reread.ok());
        QVERIFY(reread.value() == partial);
    }

    // The JSON object as other tools read it: unknown bytes are 00 there, the
    // card's identity comes from block 0 and each sector lists its keys.
    void jsonForOtherTools()
    {
        const QJsonObject root
            = QJsonDocument::fromJson(FormatDump(partialTestCard(), DumpFormat::Json).contents).object();
        QCOMPARE(root["FileType"].toString(), "mfc v2");
        QVERIFY(!root["Created"].toString().isEmpty());
        const QJsonObject card = root["Card"].toObject();
        QCOMPARE(card["UID"].toString(), "CAFE0102");
        QCOMPARE(card["SAK"].toString(), "18");
        QCOMPARE(card["ATQA"].toString(), "0200");
        const QJsonObject blocks = root["blocks"].toObject();
        QCOMPARE(blocks.size(), BlockCount);
        QCOMPARE(blocks["6"].toString(), QString(32, '0'));
        QCOMPARE(blocks["7"].toString(), "FFFFFFFFFFFFFF078069000000000000");
        QCOMPARE(blocks["4"].toString(), "48656C6C6F2C20726561646572210000");
        const QJsonObject sector5 = root["SectorKeys"].toObject()["5"].toObject();
        QCOMPARE(sector5["KeyA"].toString(), "FFFFFFFFFFFF");
        QCOMPARE(sector5["KeyB"].toString(), "B0B1B2B3B4B5");
        QCOMPARE(sector5["AccessConditions"].toString(), "7F078869");
        const QJsonObject text = sector5["AccessConditionsText"].toObject();
        QCOMPARE(text["UserData"].toString(), "69");
        QCOMPARE(text["block20"].toString(), "read A|B; write A|B; increment A|B; decrement/transfer/restore A|B");
        QCOMPARE(text["block23"].toString(),
                 "key A: read never, write B; access bits: read A|B, write B; key B: read never, write B");
        QCOMPARE(root["SectorKeys"].toObject()["2"].toObject()["AccessConditionsText"].toObject()["block8"].toString(),
                 "access bits not read");
        const QJsonObject unknown = root["KavrelUnknownBytes"].toObject();
        QCOMPARE(unknown["7"].toArray(), (QJsonArray{10, 11, 12, 13, 14, 15}));
        QCOMPARE(unknown["6"].toArray().size(), BlockSize);
        QVERIFY(!unknown.contains("4"));
        QVERIFY(!QJsonDocument::fromJson(FormatDump(testCard(), DumpFormat::Json).contents)
                     .object()
                     .contains("KavrelUnknownBytes"));
    }

    // Raw and eml files cannot mark unknown bytes: they hold 00 and the
    // writer says the file lost something.
    // A UID is compared on as many bytes as it has: a 7-byte UID fills bytes
    // 0-6 of block 0, a 4-byte one is followed by its check byte, and block
    // 0's own UID is said as it holds it.
    void cardUidAgainstBlock0_data()
    {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QByteArray>("block0");
        QTest::addColumn<QString>("held"); // empty: they agree
        const QByteArray fourByteBlock0 = QByteArray::fromHex("1A2B3C4D401802000000000000000000");
        QTest::newRow("4 bytes, the same") << "1A2B3C4D" << fourByteBlock0 << "";
        QTest::newRow("4 bytes, another") << "DEADBEEF" << fourByteBlock0 << "1A2B3C4D";
        QTest::newRow("7 bytes, the same")
            << "04112233445566" << QByteArray::fromHex("04112233445566084400000000000000") << "";
        QTest::newRow("7 bytes against a 4-byte block 0") << "1A2B3C4D5E6F70" << fourByteBlock0 << "1A2B3C4D";
        QTest::newRow("7 bytes against another 7-byte block 0")
            << "04112233445566" << QByteArray::fromHex("04AABBCCDDEEFF084400000000000000") << "04AABBCCDDEEFF";
    }
    void cardUidAgainstBlock0()
    {
        QFETCH(QString, named);
        QFETCH(QByteArray, block0);
        QFETCH(QString, held);
        CardImage image = *CardImage::FromBytes(QByteArray(BlockCount * BlockSize, '\0'));
        image.setBlock(0, block0);
        const QByteArray contents = QJsonDocument(QJsonObject{{"Card", QJsonObject{{"UID", named}}}}).toJson();
        const std::optional<QString> said = JsonCardUidDisagreement(contents, image);
        if (held.isEmpty()) {
            QVERIFY2(!said, qPrintable(said.value_or(QString())));
            return;
        }
        QCOMPARE(said.value_or(QString()),
                 QStringLiteral("\"Card\" names UID %1, but block 0 holds UID %2; the tool "
                                "takes block 0's (%2)")
                     .arg(named, held));
    }

    // Raw and eml files cannot mark unknown bytes: they hold 00 and the
    // writer says the file lost something.
    void lossyFormats_data()
    {
        QTest::addColumn<DumpFormat>("format");
        QTest::newRow("bin") << DumpFormat::Binary;
        QTest::newRow("eml") << DumpFormat::Eml;
    }
    void lossyFormats()
    {
        QFETCH(DumpFormat, format);
        const DumpText written = FormatDump(partialTestCard(), format);
        QVERIFY(written.lossy);
        const DumpLoad reread = ParseDump(written.contents, format, "card");
        QVERIFY(reread.ok());
        // The filler zeros are read back as known bytes, so the new image is complete and differs
        // from the partial one. That is why the next line compares bytes and not images.
        QVERIFY(reread.value().complete());
        QCOMPARE(reread.value().bytes(), partialTestCard().bytes());
        // The flag depends on the image as well as the format: a complete card loses nothing.
        QVERIFY(!FormatDump(testCard(), format).lossy);
    }

    void refusals_data()
    {
        QTest::addColumn<DumpFormat>("format");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("message");
        const QByteArray zeros(32, '0');
        const QByteArray sector0 = "+Sector: 0\n" + zeros + "\n" + zeros + "\n" + zeros + "\n" + zeros + "\n";
        QTest::newRow("mct: bad hex") << DumpFormat::Mct << QByteArray("+Sector: 0\n" + zeros.left(31) + "G\n")
                                      << "f:2: \"G\" at column 32 is not a hexadecimal digit or \"-\"";
        QTest::newRow("mct: short line") << DumpFormat::Mct
                                         << QByteArray("+Sector: 0\n" + zeros + "\n" + zeros.left(30) + "\n")
                                         << "f:3: a block is 32 hexadecimal digits, this line has 30 characters";
        QTest::newRow("mct: half-unknown byte")
            << DumpFormat::Mct << QByteArray("+Sector: 0\n-" + zeros.left(31) + "\n")
            << "f:2: byte 0 (\"-0\") is half unknown; an unknown byte is \"--\"";
        QTest::newRow("mct: repeated sector") << DumpFormat::Mct << QByteArray(sector0 + "# again\n" + sector0)
                                              << "f:7: sector 0 appears twice (first on line 1)";
        QTest::newRow("mct: missing block")
            << DumpFormat::Mct << QByteArray("+Sector: 3\n" + zeros + "\n" + zeros + "\n+Sector: 4\n")
            << "f:1: sector 3 has 2 of 4 blocks";
        QTest::newRow("mct: missing block at the end")
            << DumpFormat::Mct << QByteArray(sector0 + "+Sector: 32\n" + zeros + "\n")
            << "f:6: sector 32 has 1 of 16 blocks";
        QTest::newRow("mct: block too many")
            << DumpFormat::Mct << QByteArray(sector0 + zeros + "\n") << "f:6: one block too many: sector 0 has 4";
        QTest::newRow("mct: no sector 40")
            << DumpFormat::Mct << QByteArray("+Sector: 40\n") << "f:1: there is no sector 40 (0-39)";
        QTest::newRow("mct: bad sector line")
            << DumpFormat::Mct << QByteArray("\n+Sektor: 1\n") << "f:2: a sector line reads \"+Sector: N\"";
        QTest::newRow("mct: block before a sector") << DumpFormat::Mct << QByteArray("# x\n" + zeros + "\n")
                                                    << "f:2: a block before the first \"+Sector: N\" line";
        QTest::newRow("mct: empty") << DumpFormat::Mct << QByteArray("# nothing\n")
                                    << "f: no \"+Sector: N\" line: the file holds no sector";
        QTest::newRow("eml: wrong block count") << DumpFormat::Eml << QByteArray(zeros + "\n" + zeros + "\n")
                                                << "f: 2 blocks; a dump has 256 (or 64 for sectors 0-15)";
        QTest::newRow("eml: unknown digits") << DumpFormat::Eml << QByteArray(zeros + "\n" + zeros.left(30) + "--\n")
                                             << "f:2: \"-\" at column 31 is not a hexadecimal digit";
        QByteArray tooManyBlocks;
        for (int i = 0; i < 257; ++i)
            tooManyBlocks += zeros + "\n";
        QTest::newRow("eml: 257 blocks") << DumpFormat::Eml << tooManyBlocks << "f:257: more than 256 blocks";
        QTest::newRow("bin: one byte short") << DumpFormat::Binary << QByteArray(4095, '\0')
                                             << "f: 4095 bytes; a raw dump is 4096 bytes (or 1024 for sectors 0-15)";
        QTest::newRow("bin: empty") << DumpFormat::Binary << QByteArray()
                                    << "f: 0 bytes; a raw dump is 4096 bytes (or 1024 for sectors 0-15)";
        const QByteArray json = contentsOf(fixture("card.json"));
        QTest::newRow("json: truncated") << DumpFormat::Json << json.left(json.indexOf("\"18\":"))
                                         << "f:28: not valid JSON: unterminated object";
        QTest::newRow("json: not an object")
            << DumpFormat::Json << QByteArray("[1, 2]") << "f:1: a dump is a JSON object";
        QTest::newRow("json: another file type")
            << DumpFormat::Json << jsonFixtureWith("\"mfc v2\"", "\"mfu\"")
            << "f:3: \"FileType\" is \"mfu\", not one of \"mfcard\", \"mfc v2\", \"mfc v3\"";
        QTest::newRow("json: no blocks") << DumpFormat::Json << jsonFixtureWith("\"blocks\"", "\"Blocks\"")
                                         << "f: no \"blocks\" object";
        QTest::newRow("json: bad hex in block 17")
            << DumpFormat::Json << jsonFixtureWith("87D612007829EDFF", "87D612007829EDFX")
            << "f:27: block 17: \"X\" at column 16 is not a hexadecimal digit";
        QTest::newRow("json: short block 4")
            << DumpFormat::Json << jsonFixtureWith("\"48656C6C6F2C20726561646572210000\"", "\"4865\"")
            << "f:14: block 4: a block is 32 hexadecimal digits, this line has 4 characters";
        QTest::newRow("json: block number out of range") << DumpFormat::Json << jsonFixtureWith("\"255\":", "\"256\":")
                                                         << "f:265: block \"256\" is not a block number 0-255";
        // A key that is no block number is named even when it makes the count wrong.
        QTest::newRow("json: block -1 besides the 256")
            << DumpFormat::Json
            << jsonFixtureWith("    \"5\":", "    \"-1\": \"00000000000000000000000000000000\",\n    \"5\":")
            << "f:15: block \"-1\" is not a block number 0-255";
        QTest::newRow("json: block 999 besides the 256")
            << DumpFormat::Json
            << jsonFixtureWith("    \"5\":", "    \"999\": \"00000000000000000000000000000000\",\n    \"5\":")
            << "f:15: block \"999\" is not a block number 0-255";
        QTest::newRow("json: a block missing")
            << DumpFormat::Json << jsonFixtureWith("\"254\": \"00000000000000000000000000000000\",\n", "")
            << "f:9: 255 blocks; a dump has 256 (or 64 for sectors 0-15)";
        QTest::newRow("json: unknown byte 16")
            << DumpFormat::Json
            << jsonFixtureWith("\"SectorKeys\"", "\"KavrelUnknownBytes\": {\n    \"9\": [16]\n  },\n  \"SectorKeys\"")
            << "f:268: block 9: unknown byte positions are 0-15";
        // One block more than the card has, so that Qt's parser, which keeps
        // one of the two, would find the right number of blocks.
        QTest::newRow("json: a block named twice")
            << DumpFormat::Json
            << jsonFixtureWith("    \"5\":", "    \"4\": \"00000000000000000000000000000000\",\n    \"5\":")
            << "f:15: block 4 appears twice (first on line 14)";
        QTest::newRow("json: unknown bytes of a block listed twice")
            << DumpFormat::Json
            << jsonFixtureWith("\"SectorKeys\"",
                               "\"KavrelUnknownBytes\": {\n    \"9\": [1],\n    \"9\": [2]\n  },\n  \"SectorKeys\"")
            << "f:269: the unknown bytes of block 9 are listed twice (first on line 268)";
        QTest::newRow("json: a key of the card named twice")
            << DumpFormat::Json << jsonFixtureWith("\"SAK\": \"18\"", "\"SAK\": \"18\",\n    \"UID\": \"CAFE0102\"")
            << "f:8: \"UID\" appears twice in \"Card\" (first on line 5)";
        for (const DumpFormat format : {DumpFormat::Mct, DumpFormat::Json, DumpFormat::Binary, DumpFormat::Eml})
            QTest::addRow("huge file, format %d", int(format))
                << format << QByteArray(MaxDumpFileSize + 1, '0')
                << "f: 1048577 bytes, more than any dump (at most 1048576)";
    }
    void refusals()
    {
        QFETCH(DumpFormat, format);
        QFETCH(QByteArray, contents);
        QFETCH(QString, message);
        const DumpLoad loaded = ParseDump(contents, format, "f");
        QVERIFY(!loaded.ok());
        QCOMPARE(loaded.message(), message);
    }

    void filesOnDisk()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("card.mct");
        const DumpSave saved = WriteDumpFile(path, partialTestCard(), DumpFormat::Mct);
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        QVERIFY(!saved.value().lossy);
        QCOMPARE(contentsOf(path), contentsOf(fixture("partial.mct")));
        // Losing the unknown bytes is no failure: the save succeeds and its value carries the
        // flag, which the caller has to look at.
        const DumpSave lossy = WriteDumpFile(dir.filePath("card.bin"), partialTestCard(), DumpFormat::Binary);
        QVERIFY(lossy.ok());
        QVERIFY(lossy.value().lossy);
        const DumpLoad reread = ReadDumpFile(path, DumpFormat::Mct);
        QVERIFY(reread.ok());
        QVERIFY(reread.value() == partialTestCard());
    }

    // Read or written, a FIFO would hang the tool and a device or folder
    // must not become a file.
    void specialFilesAreRefused_data() { AddSpecialFileRows(); }
    void specialFilesAreRefused()
    {
        ExpectSpecialFileRefused(
            [](const QString &path) {
                const DumpLoad load = ReadDumpFile(path, DumpFormat::Binary);
                return load.ok() ? QString() : load.message();
            },
            [](const QString &path) { return WriteDumpFile(path, testCard(), DumpFormat::Binary).message(); });
    }

    void linkToARegularFileIsReadAndReplaced()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath("card.bin");
        const QString link = dir.filePath("link.bin");
        // The target starts with the smaller card, so a write that did not reach it would show
        // when the link is read.
        QVERIFY(WriteDumpFile(target, smallTestCard(), DumpFormat::Binary).ok());
        QVERIFY(QFile::link(target, link));
        const DumpSave saved = WriteDumpFile(link, testCard(), DumpFormat::Binary);
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        // The link must still be a link after the write: the new contents go to its target, and no
        // regular file takes the link's place. The cast gives both sides of QCOMPARE the same
        // type.
        QCOMPARE(FileTypeOf(link), mode_t(S_IFLNK));
        const DumpLoad load = ReadDumpFile(link, DumpFormat::Binary);
        QVERIFY2(load.ok(), qPrintable(load.message()));
        QVERIFY(load.value() == testCard());
    }

    void fileErrorsNameTheFile()
    {
        const DumpLoad missing = ReadDumpFile("/nonexistent/card.mct", DumpFormat::Mct);
        QVERIFY(!missing.ok());
        // What follows the prefix is the reason for the failure, which can vary between systems,
        // so it is not compared.
        QVERIFY(missing.message().startsWith("/nonexistent/card.mct: cannot be read: "));
        const DumpSave unwritable = WriteDumpFile("/nonexistent/card.mct", testCard(), DumpFormat::Mct);
        QVERIFY(!unwritable.ok());
        QVERIFY(unwritable.message().startsWith("/nonexistent/card.mct: cannot be written: "));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const DumpLoad folder = ReadDumpFile(dir.path(), DumpFormat::Binary);
        QVERIFY(!folder.ok());
        QVERIFY(folder.message().startsWith(dir.path() + ": "));
        const QString huge = dir.filePath("huge.bin");
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 64 * 1024 * 1024 is the 67108864 of the message. Resizing gives the file its length
        // without the test having to write the data.
        QVERIFY(file.resize(64 * 1024 * 1024));
        file.close();
        const DumpLoad refused = ReadDumpFile(huge, DumpFormat::Binary);
        QVERIFY(!refused.ok());
        QCOMPARE(refused.message(), huge + ": 67108864 bytes, more than any dump (at most 1048576)");
    }
};

// No application object is created, so nothing tested here may depend on one. The moc output is
// included below because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(DumpFilesTest)
#include "tst_dump_files.moc"
