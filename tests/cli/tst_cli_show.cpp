#include "card/DumpFile.h"
#include "card/ValueBlock.h"
#include "sim/Pty.h"
#include "tests/support/CliRunner.h"
#include "tests/support/EmulatedCard.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using kavrel::card::BlockSize;
using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::card::DumpFormatOfPath;
using kavrel::card::DumpLoad;
using kavrel::card::EncodeValueBlock;
using kavrel::sim::Pty;

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(KAVREL_CLI_FIXTURES "/") + name;
}

// The line of the output that starts with start (after leading spaces); empty
// when there is none.
QByteArray lineStarting(const QByteArray &output, const QByteArray &start)
{
    for (const QByteArray &line : output.split('\n')) {
        // Only the comparison is trimmed: the line comes back with its indentation, so a test that
        // compares it also fixes the leading spaces. The first match wins, so start must tell
        // similar lines apart: "sector  3:" with two spaces is a directory entry, "sector 3" with
        // one is the heading of that sector.
        if (line.trimmed().startsWith(start))
            return line;
    }
    return {};
}

// Picks the sector by its position, so this relies on the array holding the sectors in order from
// 0; sector must be a valid position in it.
QJsonObject sectorOf(const QJsonObject &document, int sector)
{
    return document.value("sectors").toArray()[sector].toObject();
}

// b counts within the sector, not over the whole card: sector 1 with b = 0 is the block that the
// text output numbers 4.
QJsonObject blockOf(const QJsonObject &document, int sector, int b)
{
    return sectorOf(document, sector).value("blocks").toArray()[b].toObject();
}

// The program with standard output on a terminal; everything it printed there.
QByteArray runOnTerminal(const QStringList &arguments, const QByteArray &noColor)
{
    Pty terminal;
    // The empty result makes the caller fail at its check for "block 0: UID", so a missing
    // terminal is not mistaken for output without colours.
    if (!terminal.isOpen())
        return {};
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A NO_COLOR inherited from the shell or build machine would otherwise decide the result of
    // the "unset" row.
    environment.remove("NO_COLOR");
    // Null and empty mean different things here: QByteArray() leaves the variable unset,
    // QByteArray("") sets it to an empty string. Testing isEmpty() instead would merge the two
    // cases.
    if (!noColor.isNull())
        environment.insert("NO_COLOR", QString::fromLatin1(noColor));
    process.setProcessEnvironment(environment);
    // The redirection and the environment take effect when the process starts, so both must be set
    // before StartCli().
    process.setStandardOutputFile(terminal.slavePath());
    StartCli(process, arguments);
    QByteArray output;
    bool finished = false;
    // The count of rounds is a limit, so a program that never ends cannot hang the test; what was
    // read until then is returned.
    for (int round = 0; round < 2000; ++round) {
        const QByteArray chunk = terminal.read(50);
        output += chunk;
        // Stops only on an empty read after the process was seen to have ended. finished is set
        // after the read of a round, so at least one more read follows and picks up what the
        // program printed just before it exited.
        if (finished && chunk.isEmpty())
            break;
        // waitForFinished() returns false for a process that is no longer running, so the state is
        // asked as well; this also ends the loop when the program could not be started.
        finished = finished || process.waitForFinished(0) || process.state() == QProcess::NotRunning;
    }
    return output;
}

} // namespace

// show as a script and a person run it: the facts of a card in text and
// JSON, from files of every format and from the card in the reader.
class CliShowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString file(const QString &name) const { return dir.filePath(name); }

    QJsonObject jsonShow(const QStringList &arguments, int expectedExit = 0)
    {
        const CliRun run = RunCli(QStringList{"--json", "show"} + arguments);
        // QCOMPARE leaves the enclosing function with a plain return, which a function returning a
        // QJsonObject does not allow, hence the lambda. A mismatch marks the test as failed, but
        // jsonShow() itself goes on and still returns the document.
        [&] { QCOMPARE(run.exitCode, expectedExit); }();
        const QJsonObject document = run.json();
        // The status in the document must agree with the exit code of the process. The default -1
        // keeps a missing field from passing as 0.
        [&] { QCOMPARE(document.value("exitStatus").toInt(-1), expectedExit); }();
        return document;
    }

    // The fixture changed by change, saved as name in the temporary folder.
    QString variant(const QString &name, const std::function<void(CardImage &)> &change)
    {
        const DumpLoad load = ReadDumpFile(fixture("show.mct"), DumpFormat::Mct);
        if (!load.ok())
            return {};
        CardImage image = load.value();
        change(image);
        // The extension of name alone chooses the format written, so "same.eml" converts the
        // fixture as well as copying it. An unknown extension or a failed write gives an empty
        // path, as a failed read does above; callers check for that before they run the program.
        const auto format = DumpFormatOfPath(name);
        return format && WriteDumpFile(file(name), image, *format).ok() ? file(name) : QString();
    }

private slots:
    // When this check fails, Qt Test runs none of the other tests, so they can rely on the folder.
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Each line a viewer must show for the fixture, found by its start.
    void textOfTheFixture_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("block 0") << QByteArray("block 0:")
                                 << QByteArray(
                                        "block 0: UID 1A2B3C4D, check byte 40 (correct), manufacturer data 08 04 "
                                        "00 62 63 64 65 66 67 68 69");
        QTest::newRow("directory present") << QByteArray("application directory")
                                           << QByteArray("application directory: version 1 (general-purpose byte C1)");
        QTest::newRow("directory CRC") << QByteArray("in sector 0")
                                       << QByteArray("  in sector 0: CRC 6F (correct), info byte 01: card publisher "
                                                     "sector 1");
        QTest::newRow("directory entry") << QByteArray("sector  2:") << QByteArray("    sector  2: 9051");
        QTest::newRow("free entry") << QByteArray("sector  3:") << QByteArray("    sector  3: 0000 free");
        QTest::newRow("sector 0 keys") << QByteArray("sector 0 ")
                                       << QByteArray("sector 0  key A A0A1A2A3A4A5  key B B0B1B2B3B4B5  access bytes "
                                                     "787788  general-purpose byte C1");
        QTest::newRow("read-only data block of sector 0")
            << QByteArray("1  6F01") << QByteArray("    1  6F015190519000000000000000000000  A r--- B rw--");
        QTest::newRow("sector 0 trailer")
            << QByteArray("3  A0A1")
            << QByteArray("    3  A0A1A2A3A4A5787788C1B0B1B2B3B4B5  key A: read access bits; "
                          "key B: write key A, read access bits, write access bits, "
                          "write key B");
        QTest::newRow("value block") << QByteArray("4  87D6")
                                     << QByteArray("    4  87D612007829EDFF87D6120004FB04FB  A rwid B rwid  value "
                                                   "1234567 at address 4");
        QTest::newRow("copies disagree: no value block")
            << QByteArray("5  87D6") << QByteArray("    5  87D612007829EDFF87D6120104FB04FB  A rwid B rwid");
        QTest::newRow("unknown bytes") << QByteArray("6  00")
                                       << QByteArray("    6  0011????44556677??????BBCCDDEEFF  A rwid B rwid");
        QTest::newRow("transport key B is data") << QByteArray("key B is readable")
                                                 << QByteArray("  key B is readable, so it serves as data and cannot "
                                                               "authenticate");
        QTest::newRow("permanent trailer") << QByteArray("permanent: the trailer")
                                           << QByteArray("  permanent: the trailer can never be written again");
        QTest::newRow("inconsistent trailer")
            << QByteArray("sector 3 ")
            << QByteArray("sector 3  key A FFFFFFFFFFFF  key B FFFFFFFFFFFF  access bytes "
                          "AD8522 INCONSISTENT: the card blocks this sector for good  "
                          "general-purpose byte 69");
        QTest::newRow("inconsistent trailer, rights unknown")
            << QByteArray("15  FFFF") << QByteArray("   15  FFFFFFFFFFFFAD852269FFFFFFFFFFFF  rights unknown");
        QTest::newRow("key B unknown") << QByteArray("sector 4 ")
                                       << QByteArray(
                                              "sector 4  key A FFFFFFFFFFFF  key B unknown  access bytes FF0780  "
                                              "general-purpose byte 69");
        QTest::newRow("sectors not in the file") << QByteArray("sectors 5") << QByteArray("sectors 5-39: unknown");
    }
    void textOfTheFixture()
    {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, expected);
        const CliRun run = RunCli({"show", fixture("show.mct")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(lineStarting(run.out, start.trimmed()), expected);
    }

    void plainTextOffATerminal()
    {
        const CliRun run = RunCli({"show", fixture("show.mct")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!run.out.contains('\033'));
        QVERIFY(!run.out.isEmpty());
    }

    void coloursOnlyOnATerminalWithoutNoColor_data()
    {
        QTest::addColumn<QByteArray>("noColor");
        QTest::addColumn<bool>("coloured");
        QTest::newRow("NO_COLOR unset") << QByteArray() << true;
        QTest::newRow("NO_COLOR=1") << QByteArray("1") << false;
        QTest::newRow("NO_COLOR empty, as if unset") << QByteArray("") << true;
    }
    void coloursOnlyOnATerminalWithoutNoColor()
    {
        QFETCH(QByteArray, noColor);
        QFETCH(bool, coloured);
        const QByteArray output = runOnTerminal({"show", fixture("show.mct")}, noColor);
        // Checked first, because empty output also contains no escape character and would pass the
        // rows without colour.
        QVERIFY(output.contains("block 0: UID"));
        QCOMPARE(output.contains('\033'), coloured);
        if (coloured) {
            QVERIFY2(output.contains("\033[35m  value 1234567 at address 4\033[0m"), output.constData());
            QVERIFY(output.contains("\033[33m??\033[0m"));
            QVERIFY(output.contains("\033[1;31mAD8522 INCONSISTENT"));
            QVERIFY(output.contains("\033[1msector 0\033[0m"));
        }
    }

    void jsonOfTheFixture()
    {
        const QJsonObject document = jsonShow({fixture("show.mct")});
        const QJsonObject block0 = document.value("block0").toObject();
        QCOMPARE(block0.value("uid").toString(), "1A2B3C4D");
        QCOMPARE(block0.value("checkByte").toString(), "40");
        QCOMPARE(block0.value("checkByteCorrect").toBool(false), true);
        QCOMPARE(block0.value("manufacturerData").toArray().size(), 11);

        const QJsonObject directory = document.value("applicationDirectory").toObject();
        QCOMPARE(directory.value("present").toBool(false), true);
        QCOMPARE(directory.value("version").toInt(), 1);
        const QJsonObject part = directory.value("directories").toArray()[0].toObject();
        QCOMPARE(part.value("crc").toString(), "6F");
        QCOMPARE(part.value("crcOk").toBool(false), true);
        QCOMPARE(part.value("publisherSector").toInt(), 1);
        QVERIFY(part.value("publisherProblem").isNull());
        const QJsonArray entries = part.value("entries").toArray();
        QCOMPARE(entries.size(), 15);
        QCOMPARE(entries[0].toObject(), (QJsonObject{{"sector", 1}, {"id", "9051"}, {"name", QJsonValue()}}));
        QCOMPARE(entries[14].toObject(), (QJsonObject{{"sector", 15}, {"id", "0000"}, {"name", "free"}}));

        const QJsonObject sector0 = sectorOf(document, 0);
        QCOMPARE(sector0.value("keyA").toString(), "A0A1A2A3A4A5");
        QCOMPARE(sector0.value("keyB").toString(), "B0B1B2B3B4B5");
        QCOMPARE(sector0.value("accessBytes").toString(), "787788");
        QCOMPARE(sector0.value("accessConsistent").toBool(false), true);
        QCOMPARE(blockOf(document, 0, 1).value("rights").toObject(),
                 (QJsonObject{{"read", "key A|B"},
                              {"write", "key B"},
                              {"increment", "never"},
                              {"decrementTransferRestore", "never"}}));
        QCOMPARE(blockOf(document, 0, 3).value("rights").toObject().value("writeAccessBytes").toString(), "key B");

        QCOMPARE(blockOf(document, 1, 0).value("valueBlock").toObject(),
                 (QJsonObject{{"value", 1234567}, {"address", 4}}));
        QVERIFY(blockOf(document, 1, 1).value("valueBlock").isNull());
        const QJsonArray bytes = blockOf(document, 1, 2).value("bytes").toArray();
        QCOMPARE(bytes.size(), 16);
        QCOMPARE(bytes[1].toString(), "11");
        QVERIFY(bytes[2].isNull());
        QVERIFY(bytes[3].isNull());
        QCOMPARE(bytes[4].toString(), "44");

        QCOMPARE(sectorOf(document, 2).value("permanent").toArray(),
                 QJsonArray{"the trailer can never be written again"});
        QCOMPARE(sectorOf(document, 3).value("accessConsistent").toBool(true), false);
        QVERIFY(blockOf(document, 3, 0).value("rights").isNull());
        QVERIFY(sectorOf(document, 4).value("keyB").isNull());
        QVERIFY(sectorOf(document, 5).value("keyA").isNull());
        QVERIFY(sectorOf(document, 5).value("accessConsistent").isNull());
        QCOMPARE(document.value("sectors").toArray().size(), 40);
    }

    void directoryFaultsAreShownAndDecodingGoesOn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("block1");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("crcOk");
        QTest::addColumn<QString>("publisherProblem");
        // Only the stored CRC differs from the fixture, 6E for 6F; the bytes it covers are
        // unchanged and therefore still give 6F.
        QTest::newRow("bad CRC") << "bad-crc.json" << QByteArray("6E015190519000000000000000000000")
                                 << QByteArray("  in sector 0: CRC 6E (WRONG: the bytes give 6F), info byte 01: card "
                                               "publisher sector 1")
                                 << false << "";
        // 74 is the CRC of this directory with the info byte 00.
        QTest::newRow("publisher sector 0")
            << "publisher-0.mct" << QByteArray("74005190519000000000000000000000")
            << QByteArray("  in sector 0: CRC 74 (correct), info byte 00: card publisher sector 0 (WRONG: the card "
                          "publisher sector 0 is a directory sector)")
            << true << "the card publisher sector 0 is a directory sector";
    }
    void directoryFaultsAreShownAndDecodingGoesOn()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, block1);
        QFETCH(QByteArray, line);
        QFETCH(bool, crcOk);
        QFETCH(QString, publisherProblem);
        // Block 1 holds the CRC, the info byte and the first directory entries, so replacing this
        // one block is enough to plant either fault.
        const QString path = variant(name, [&](CardImage &image) { image.setBlock(1, QByteArray::fromHex(block1)); });
        QVERIFY(!path.isEmpty());
        const CliRun run = RunCli({"show", path});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(lineStarting(run.out, "in sector 0"), line);
        QCOMPARE(lineStarting(run.out, "sector  1:"), QByteArray("    sector  1: 9051"));
        const QJsonObject part
            = jsonShow({path}).value("applicationDirectory").toObject().value("directories").toArray()[0].toObject();
        QCOMPARE(part.value("crcOk").toBool(!crcOk), crcOk);
        // toString() turns a JSON null into an empty string, which is why the row without a
        // publisher problem expects "".
        QCOMPARE(part.value("publisherProblem").toString(), publisherProblem);
        QCOMPARE(part.value("entries").toArray()[1].toObject().value("id").toString(), "9051");
    }

    // A format without unknown bytes shows the same card with the unknown as 00.
    void everyFormatShowsTheSameFacts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("json") << "same.json";
        QTest::newRow("bin") << "same.bin";
        QTest::newRow("mfd") << "same.mfd";
        QTest::newRow("eml") << "same.eml";
    }
    void everyFormatShowsTheSameFacts()
    {
        QFETCH(QString, name);
        const QString path = variant(name, [](CardImage &) {});
        QVERIFY(!path.isEmpty());
        const QJsonObject original = jsonShow({fixture("show.mct")});
        const QJsonObject converted = jsonShow({path});
        // Only parts whose bytes are all known in the fixture are compared. Whole documents would
        // differ for the formats that store an unknown byte as 00.
        for (const char *key : {"block0", "applicationDirectory"})
            QCOMPARE(converted.value(key), original.value(key));
        QCOMPARE(blockOf(converted, 1, 0).value("valueBlock"), blockOf(original, 1, 0).value("valueBlock"));
        QCOMPARE(sectorOf(converted, 3).value("accessConsistent"), QJsonValue(false));
    }

    void filesAndArgumentsItRefuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << QStringList{"show", "FOLDER/no-such.mct"} << "no-such.mct";
        QTest::newRow("file that does not parse") << QStringList{"show", "FOLDER/broken.mct"} << "broken.mct:2";
        QTest::newRow("unknown extension")
            << QStringList{"show", "FOLDER/card.txt"} << "the extension does not tell the dump format";
        QTest::newRow("neither file nor --card") << QStringList{"show"} << "give either FILE";
        QTest::newRow("both file and --card")
            << QStringList{"show", "--card", "FOLDER/broken.mct"} << "give either FILE";
    }
    void filesAndArgumentsItRefuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QFile broken(file("broken.mct"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("+Sector: 0\n00112233\n");
        broken.close();
        arguments.replaceInStrings("FOLDER", dir.path());
        const CliRun run = RunCli(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
        QVERIFY(run.out.isEmpty());
    }

    void showCardReadsTheCardAsDumpDoes()
    {
        QByteArray image = patternedImage();
        image.replace(9 * BlockSize, BlockSize, EncodeValueBlock({-5, 9}).bytes());
        setTrailer(image, 35, trailerBytes("D3F7D3F7D3F7"));
        CountingEmulator emulator(cardFrom(image));
        QVERIFY(emulator.started());
        // Sector 35's key is not given: it stays unknown, and so the status is 1 as for dump.
        const CliRun run = RunCli({"--json", "--port", emulator.path(), "show", "--card"});
        QCOMPARE(run.exitCode, 1);
        const QJsonObject document = run.json();
        QCOMPARE(document.value("exitStatus").toInt(-1), 1);
        QCOMPARE(document.value("block0").toObject().value("uid").toString(), "1A2B3C4D");
        QCOMPARE(blockOf(document, 2, 1).value("valueBlock").toObject(), (QJsonObject{{"value", -5}, {"address", 9}}));
        QCOMPARE(document.value("problems").toArray().size(), 1);
        QCOMPARE(document.value("problems").toArray()[0].toObject().value("sector").toInt(), 35);
        QVERIFY(sectorOf(document, 35).value("keyA").isNull());
        QVERIFY(emulator.requests() > 0);
        QCOMPARE(emulator.server().card().image(), image);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CliShowTest)
#include "tst_cli_show.moc"
