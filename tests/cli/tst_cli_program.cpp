#include "card/AccessConditions.h"
#include "card/CardGeometry.h"
#include "card/DumpFile.h"
#include "sim/Card.h"
#include "sim/EmulatorServer.h"
#include "tests/support/CliRunner.h"
#include "tests/support/EmulatedCard.h"
#include "tests/support/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>
#include <tuple>

using kavrel::card::BlockAddress;
using kavrel::card::BlockCount;
using kavrel::card::BlocksInSector;
using kavrel::card::BlockSize;
using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::card::DumpLoad;
using kavrel::card::SectorCount;
using kavrel::card::TrailerBlock;
using kavrel::sim::Card;
using kavrel::sim::DefaultUid;

Q_DECLARE_METATYPE(DumpFormat)

namespace {

using Run = CliRun;

// Data blocks hold their block number in every byte; sector 3 opens with
// A0A1A2A3A4A5, sector 35 with D3F7D3F7D3F7 and has its own key B.
QByteArray keyedImage()
{
    QByteArray image = patternedImage();
    setTrailer(image, 3, trailerBytes("A0A1A2A3A4A5"));
    setTrailer(image, 35, trailerBytes("D3F7D3F7D3F7", "FF0780", "0123456789AB"));
    return image;
}

class Emulator : public CountingEmulator {
public:
    explicit Emulator(const QByteArray &image = Card(DefaultUid).image())
        : CountingEmulator(*Card::FromImage(image))
    {}
};

} // namespace

// The built kavrel-m1-cli as a script runs it, against the emulator in this
// process: exit statuses, JSON documents, files and what reaches the card.
class CliProgramTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString file(const QString &name) const { return dir.filePath(name); }

    Run cli(const QStringList &arguments, int timeoutMs = 120000) { return RunCli(arguments, timeoutMs); }

    // The same run with --json: the output is one JSON object carrying the
    // exit status. input, when there is one, goes to standard input.
    QJsonObject jsonRun(QStringList arguments, int expectedExit, const std::optional<QByteArray> &input = {})
    {
        arguments.prepend(QStringLiteral("--json"));
        const Run run = input ? RunCliWithInput(arguments, *input) : cli(arguments);
        [&] { QCOMPARE(run.exitCode, expectedExit); }();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
        [&] {
            QVERIFY2(error.error == QJsonParseError::NoError, run.out.constData());
            QVERIFY(document.isObject());
            QCOMPARE(document.object().value("exitStatus").toInt(-1), expectedExit);
        }();
        return document.object();
    }

    void writeFile(const QString &path, const QByteArray &contents)
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(contents);
    }

    QByteArray readFile(const QString &path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        writeFile(file("mixed.keys"), "# keys of the test cards\nA0A1A2A3A4A5\nd3f7d3f7d3f7\n");
    }

    void exitStatusesAndJson_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("cardPresent");
        QTest::addColumn<int>("exitStatus");

        QTest::newRow("info") << QStringList{"info"} << true << 0;
        QTest::newRow("uid") << QStringList{"uid"} << true << 0;
        QTest::newRow("uid, empty field") << QStringList{"uid"} << false << 1;
        QTest::newRow("read SECTOR:BLOCK") << QStringList{"read", "1:0"} << true << 0;
        QTest::newRow("read with the wrong key") << QStringList{"--key", "A0A1A2A3A4A5", "read", "4"} << true << 1;
        QTest::newRow("read block 256") << QStringList{"read", "256"} << true << 2;
        QTest::newRow("read block 4 of sector 1") << QStringList{"read", "1:4"} << true << 2;
        QTest::newRow("short key") << QStringList{"--key", "FFFFFFFFFFF", "read", "4"} << true << 2;
        QTest::newRow("write") << QStringList{"write", "4", "00112233445566778899AABBCCDDEEFF"} << true << 0;
        QTest::newRow("write short data") << QStringList{"write", "4", "00112233445566778899AABBCCDDEEF"} << true << 2;
        QTest::newRow("write a locking trailer")
            << QStringList{"write", "7", "FFFFFFFFFFFFAD8522DFCEBBCADDBACE"} << true << 2;
        QTest::newRow("write a trailer") << QStringList{"write", "1:3", "FFFFFFFFFFFFFF078069FFFFFFFFFFFF"} << true
                                         << 0;
        QTest::newRow("write a trailer only key B could change again")
            << QStringList{"write", "1:3", "FFFFFFFFFFFF7F078869FFFFFFFFFFFF"} << true << 2;
        QTest::newRow("write a trailer only key B could change again, --allow-permanent")
            << QStringList{"write", "--allow-permanent", "1:3", "FFFFFFFFFFFF7F078869FFFFFFFFFFFF"} << true << 0;
        // Sent with --block0; the emulated card, like most, keeps its block 0.
        QTest::newRow("write block 0 with --block0, the card refuses")
            << QStringList{"write", "--block0", "0", "1A2B3C4D401802000000000000000000"} << true << 1;
        QTest::newRow("read-sector") << QStringList{"read-sector", "33"} << true << 0;
        QTest::newRow("read-sectors") << QStringList{"read-sectors", "22", "10"} << true << 0;
        QTest::newRow("read-sectors past 31") << QStringList{"read-sectors", "23", "10"} << true << 2;
        QTest::newRow("read-sectors eleven") << QStringList{"read-sectors", "0", "11"} << true << 2;
        QTest::newRow("set-key") << QStringList{"set-key", "2", "A0A1A2A3A4A5", "--tail", "FF078069FFFFFFFFFFFF"}
                                 << true << 0;
        QTest::newRow("set-key with a locking tail")
            << QStringList{"set-key", "2", "A0A1A2A3A4A5", "--tail", "AD8522DFCEBBCADDBACE"} << true << 2;
        QTest::newRow("value read of a plain block") << QStringList{"value", "read", "4"} << true << 1;
        QTest::newRow("value write") << QStringList{"value", "write", "5", "1234567", "--addr", "17"} << true << 0;
        QTest::newRow("value write on a trailer") << QStringList{"value", "write", "7", "1"} << true << 2;
        QTest::newRow("keys") << QStringList{"keys"} << true << 0;
        QTest::newRow("acl") << QStringList{"acl", "FF078069"} << true << 0;
        QTest::newRow("acl inconsistent") << QStringList{"acl", "AD8522"} << true << 1;
        QTest::newRow("acl encode") << QStringList{"acl", "--encode", "000", "000", "000", "001"} << true << 0;
        QTest::newRow("unknown subcommand") << QStringList{"fly"} << true << 2;
        QTest::newRow("no subcommand") << QStringList{} << true << 2;
        QTest::newRow("--com and --port") << QStringList{"--com", "2", "info"} << true << 2;
        QTest::newRow("missing dump file") << QStringList{"restore", "no-such.mct"} << true << 2;
        QTest::newRow("dump file of unknown format") << QStringList{"dump", "card.txt"} << true << 2;
        QTest::newRow("port that does not open") << QStringList{"--port", "/dev/no-such-reader", "info"} << true << 3;
        QTest::newRow("ports") << QStringList{"ports"} << true << 0;
    }

    void exitStatusesAndJson()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, cardPresent);
        QFETCH(int, exitStatus);
        Emulator emulator;
        QVERIFY(emulator.started());
        emulator.server().setCardPresent(cardPresent);
        if (!arguments.contains("--port"))
            arguments = QStringList{"--port", emulator.path()} + arguments;
        const QJsonObject document = jsonRun(arguments, exitStatus);
        if (exitStatus == 0)
            QVERIFY(!document.contains("errors"));
        else
            QVERIFY(!document.value("errors").toArray().isEmpty());
    }

    // Every card command names the card it met, asked on its own session
    // before the job: "uid" in JSON, "card UID" as the first line of text.
    void cardCommandsNameTheCard_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("dump") << QStringList{"dump", "DIR/named.json"} << 0;
        QTest::newRow("restore") << QStringList{"restore", "DIR/fresh.json"} << 0;
        QTest::newRow("read") << QStringList{"read", "4"} << 0;
        QTest::newRow("read, refused") << QStringList{"--key", "A0A1A2A3A4A5", "read", "4"} << 1;
        QTest::newRow("write") << QStringList{"write", "4", "00112233445566778899AABBCCDDEEFF"} << 0;
        QTest::newRow("value write") << QStringList{"value", "write", "5", "7"} << 0;
        QTest::newRow("value read") << QStringList{"value", "read", "4"} << 1;
        QTest::newRow("set-key") << QStringList{"set-key", "2", "A0A1A2A3A4A5"} << 0;
        QTest::newRow("keys") << QStringList{"keys"} << 0;
        QTest::newRow("read-sector") << QStringList{"read-sector", "1"} << 0;
        QTest::newRow("read-sectors") << QStringList{"read-sectors", "0", "2"} << 0;
    }
    void cardCommandsNameTheCard()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitStatus);
        const QByteArray uid = QByteArray::fromHex("DEADBEEF");
        QVERIFY(WriteDumpFile(file("fresh.json"), *CardImage::FromBytes(Card(uid).image()), DumpFormat::Json).ok());
        arguments.replaceInStrings("DIR", dir.path());
        for (bool json : {true, false}) {
            Emulator emulator(Card(uid).image());
            QVERIFY(emulator.started());
            const QStringList port{"--port", emulator.path()};
            if (json) {
                QCOMPARE(jsonRun(port + arguments, exitStatus).value("uid").toString(), QStringLiteral("DEADBEEF"));
            } else {
                const Run run = cli(port + arguments);
                QCOMPARE(run.exitCode, exitStatus);
                QVERIFY2(run.out.startsWith("card DEADBEEF\n"), run.out.constData());
            }
        }
    }

    void anEmptyFieldIsSaidBeforeTheJob()
    {
        Emulator emulator;
        QVERIFY(emulator.started());
        emulator.server().setCardPresent(false);
        const QJsonObject document = jsonRun({"--port", emulator.path(), "write", "4", QString(32, '1')}, 1);
        QVERIFY(document.value("uid").isNull());
        QVERIFY2(document.value("errors").toArray().first().toString().startsWith("no card in the field"),
                 qPrintable(document.value("errors").toArray().first().toString()));
        // S and G only: the write was never sent.
        QCOMPARE(emulator.requests(), 2);
    }

    // dump without FILE: named from the UID in the current folder, never
    // over a file that is there.
    void dumpWithoutAFileNamesItFromTheUid()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        Emulator emulator(Card(QByteArray::fromHex("DEADBEEF")).image());
        QVERIFY(emulator.started());
        for (const char *name : {"hf-mf-DEADBEEF-dump.mct", "hf-mf-DEADBEEF-dump-1.mct"}) {
            QProcess process;
            process.setWorkingDirectory(folder.path());
            StartCli(process, {"--port", emulator.path(), "--format", "mct", "dump"});
            const Run run = FinishCli(process);
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(run.out.contains(QByteArray(name) + " written"), run.out.constData());
            QVERIFY(QFile::exists(QDir(folder.path()).filePath(name)));
        }
    }

    // A file written to standard output is alone there: every other line,
    // the card's UID first, goes to standard error.
    void aFileOnStandardOutputIsAloneThere_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<DumpFormat>("format");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("dump, json") << QStringList{"dump", "-"} << DumpFormat::Json << QByteArray("card 1A2B3C4D");
        QTest::newRow("dump, mct") << QStringList{"--format", "mct", "dump", "-"} << DumpFormat::Mct
                                   << QByteArray("card 1A2B3C4D");
        QTest::newRow("convert") << QStringList{"convert", "SOURCE", "-"} << DumpFormat::Json
                                 << QByteArray("standard output written from");
    }
    void aFileOnStandardOutputIsAloneThere()
    {
        QFETCH(QStringList, arguments);
        QFETCH(DumpFormat, format);
        QFETCH(QByteArray, said);
        const CardImage image = *CardImage::FromBytes(keyedImage());
        QVERIFY(WriteDumpFile(file("source.mct"), image, DumpFormat::Mct).ok());
        arguments.replaceInStrings("SOURCE", file("source.mct"));
        Emulator emulator(keyedImage());
        QVERIFY(emulator.started());
        const Run run = cli(QStringList{"--port", emulator.path(), "--keys", file("mixed.keys")} + arguments);
        QCOMPARE(run.exitCode, 0);
        const DumpLoad parsed = ParseDump(run.out, format, "standard output");
        QVERIFY2(parsed.ok(), qPrintable(parsed.message()));
        QCOMPARE(parsed.value().bytes(), image.bytes());
        QVERIFY2(run.err.contains(said), run.err.constData());
    }

    // keys --save - puts the key file alone on standard output, as dump - does
    // with a dump: the table and the rest go to standard error, and no file
    // named "-" is made.
    void keysSavedToStandardOutputAreAloneThere()
    {
        QTemporaryDir folder;
        Emulator emulator(keyedImage());
        QVERIFY(emulator.started());
        QProcess process;
        process.setWorkingDirectory(folder.path());
        StartCli(process, {"--port", emulator.path(), "--keys", file("mixed.keys"), "keys", "--save", "-"});
        const Run run = FinishCli(process);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("FFFFFFFFFFFF\nA0A1A2A3A4A5\nD3F7D3F7D3F7\n"));
        for (const char *said : {"card 1A2B3C4D", "35  D3F7D3F7D3F7", "3 keys saved to standard output"})
            QVERIFY2(run.err.contains(said), run.err.constData());
        QVERIFY(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    // The target is checked before the first exchange, so a whole card's
    // read is never lost to a file that cannot be written.
    void aDumpTargetThatCannotBeWrittenSendsNothing_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("said");
        QTest::newRow("missing folder") << "DIR/no/such/folder/x.json"
                                        << "DIR/no/such/folder: no such folder";
        QTest::newRow("a folder named like a dump") << "DIR/folder.json"
                                                    << "DIR/folder.json: is a folder";
        QTest::newRow("a file for a folder") << "DIR/plain.txt/x.json"
                                             << "DIR/plain.txt: is a file, not a folder";
        // /proc lets no one make a file, whatever its permission bits say to root.
        QTest::newRow("a folder where no file can be made")
            << "/proc/x.json"
            << "/proc/x.json cannot be written: /proc: no file can be made in this folder (";
    }
    void aDumpTargetThatCannotBeWrittenSendsNothing()
    {
        QFETCH(QString, target);
        QFETCH(QString, said);
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkpath("folder.json"));
        writeFile(QDir(folder.path()).filePath("plain.txt"), "not a folder");
        target.replace("DIR", folder.path());
        said.replace("DIR", folder.path());
        Emulator emulator;
        QVERIFY(emulator.started());
        const Run run = cli({"--port", emulator.path(), "dump", target});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(said.toUtf8()), run.err.constData());
        QCOMPARE(emulator.requests(), 0);
    }

    // What a stopped dump left beside its file opens by the name before ".partial".
    void aPartialFileOpensByItsName_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("show") << QStringList{"show", "PARTIAL"};
        QTest::newRow("restore --dry-run") << QStringList{"restore", "--dry-run", "PARTIAL"};
        QTest::newRow("convert") << QStringList{"convert", "PARTIAL", "OUT"};
    }
    void aPartialFileOpensByItsName()
    {
        QFETCH(QStringList, arguments);
        CardImage part = *CardImage::FromBytes(keyedImage());
        for (int block = 64; block < BlockCount; ++block)
            part.forgetBlock(block);
        QVERIFY(WriteDumpFile(file("keep.mct.partial"), part, DumpFormat::Mct).ok());
        arguments.replaceInStrings("PARTIAL", file("keep.mct.partial"));
        arguments.replaceInStrings("OUT", file("from-partial.json"));
        const Run run = cli(arguments);
        QVERIFY2(run.exitCode == 0, run.err.constData());
    }

    // Sectors a file does not hold at all are named as not written, never
    // passed over in silence; the exit status stays that of the writes.
    void aRestoreNamesTheSectorsTheFileLeavesUnknown_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("restore") << QStringList{"restore", "PARTIAL"};
        QTest::newRow("restore --dry-run") << QStringList{"restore", "--dry-run", "PARTIAL"};
        QTest::newRow("batch restore --dry-run") << QStringList{"batch", "restore", "--dry-run", "PARTIAL"};
    }
    void aRestoreNamesTheSectorsTheFileLeavesUnknown()
    {
        QFETCH(QStringList, arguments);
        CardImage part = *CardImage::FromBytes(keyedImage());
        for (int block = BlockAddress(16, 0); block < BlockCount; ++block)
            part.forgetBlock(block);
        QVERIFY(WriteDumpFile(file("sectors-0-15.mct.partial"), part, DumpFormat::Mct).ok());
        arguments.replaceInStrings("PARTIAL", file("sectors-0-15.mct.partial"));
        Emulator emulator(keyedImage());
        QVERIFY(emulator.started());
        const QStringList command = QStringList{"--port", emulator.path(), "--keys", file("mixed.keys")} + arguments;
        const Run run = cli(command);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("\nsectors 16-39 (blocks 64-255): unknown in the file, not written\n"),
                 run.out.constData());
        QJsonArray sectors;
        for (int sector = 16; sector < SectorCount; ++sector)
            sectors.append(sector);
        QCOMPARE(jsonRun(command, 0).value("sectorsUnknownInFile").toArray(), sectors);
    }

    // A bare name after --port is the file of that name in the current
    // folder, else the device of that name in /dev; a failure names the path.
    void aBareDeviceName()
    {
        QTemporaryDir folder;
        Emulator emulator;
        QVERIFY(emulator.started());
        QVERIFY(QFile::link(emulator.path(), QDir(folder.path()).filePath("r1")));
        for (const auto &[name, status, said] :
             {std::tuple{"r1", 0, ""}, std::tuple{"kavrel-no-such-reader", 3, "/dev/kavrel-no-such-reader"}}) {
            QProcess process;
            process.setWorkingDirectory(folder.path());
            StartCli(process, {"--port", name, "info"});
            const Run run = FinishCli(process);
            QVERIFY2(run.exitCode == status, run.err.constData());
            QVERIFY2(run.err.contains(said), run.err.constData());
        }
    }

    // Sectors neither file knows are said to be unknown in both, not identical.
    void diffOfPartialDumps()
    {
        CardImage first = *CardImage::FromBytes(keyedImage());
        for (int sector = 0; sector < SectorCount; ++sector)
            if (sector != 1 && sector != 2)
                for (int b = 0; b < BlocksInSector(sector); ++b)
                    first.forgetBlock(BlockAddress(sector, b));
        CardImage second = first;
        second.setBytes(9, 3, QByteArray(1, '\x77'));
        QVERIFY(WriteDumpFile(file("sectors-1-2.mct"), first, DumpFormat::Mct).ok());
        QVERIFY(WriteDumpFile(file("sectors-1-2-changed.mct"), second, DumpFormat::Mct).ok());
        const Run run = cli({"diff", file("sectors-1-2.mct"), file("sectors-1-2-changed.mct")});
        QCOMPARE(run.exitCode, 1);
        const QList<QByteArray> lines = run.out.split('\n');
        QVERIFY2(lines.contains("identical sectors: 1"), run.out.constData());
        QVERIFY2(lines.contains("unknown in both files: sectors 0, 3-39"), run.out.constData());
        QVERIFY2(lines.contains("1 sector differs"), run.out.constData());
    }

    // A plain restore sums up what it leaves out in one line; --verbose lists
    // each block.
    void restoreSumsUpWhatItSkips()
    {
        QVERIFY(WriteDumpFile(file("plain.mct"), *CardImage::FromBytes(keyedImage()), DumpFormat::Mct).ok());
        Emulator emulator(keyedImage());
        QVERIFY(emulator.started());
        for (const bool verbose : {false, true}) {
            QStringList arguments{"--port",           emulator.path(), "--keys",
                                  file("mixed.keys"), "restore",       file("plain.mct")};
            if (verbose)
                arguments.append("--verbose");
            const Run run = cli(arguments);
            QCOMPARE(run.exitCode, 0);
            const QList<QByteArray> lines = run.out.split('\n');
            const auto skipLine = [](const QByteArray &line) { return line.contains(": skipped, "); };
            QCOMPARE(std::count_if(lines.cbegin(), lines.cend(), skipLine), verbose ? 41 : 0);
            const QByteArray summary = "41 blocks skipped: block 0 (block 0 is written only with --block0), 40 "
                                       "trailers (trailers are written only with --trailers); --verbose lists each";
            QCOMPARE(lines.contains(summary), !verbose);
        }
    }

    // A JSON dump whose "Card" UID is not its block 0's is taken, with a
    // warning that names both and the one the tool uses.
    void aJsonDumpWhoseUidDisagreesWithBlock0_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("show") << QStringList{"show", "FILE"};
        QTest::newRow("convert") << QStringList{"convert", "FILE", "OUT"};
        QTest::newRow("diff") << QStringList{"diff", "FILE", "FILE"};
    }
    void aJsonDumpWhoseUidDisagreesWithBlock0()
    {
        QFETCH(QStringList, arguments);
        QByteArray json = FormatDump(*CardImage::FromBytes(keyedImage()), DumpFormat::Json).contents;
        QVERIFY(json.contains("\"1A2B3C4D\""));
        json.replace("\"1A2B3C4D\"", "\"DEADBEEF\"");
        writeFile(file("disagreeing.json"), json);
        arguments.replaceInStrings("FILE", file("disagreeing.json"));
        arguments.replaceInStrings("OUT", file("disagreeing.mct"));
        const Run run = cli(arguments);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("\"Card\" names UID DEADBEEF, but block 0 holds UID 1A2B3C4D; the tool takes "
                                  "block 0's (1A2B3C4D)"),
                 run.err.constData());
    }

    // A count or a list of one takes the singular word.
    void oneIsSaidInTheSingular_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("swapAfter"); // requests after which another card lies on the reader; -1: none
        QTest::addColumn<QString>("said");
        QTest::newRow("keys: one key opens every sector")
            << QStringList{"keys"} << -1 << "40 of 40 sectors opened with 1 key, 42 exchanges";
        QTest::newRow("keys --save: one key saved")
            << QStringList{"keys", "--save", "DIR/one.keys"} << -1 << "1 key saved to DIR/one.keys";
        QTest::newRow("restore: one block written") << QStringList{"restore", "DIR/one-block.mct"} << -1
                                                    << "1 block written, 0 may have been written, 0 failed, 3 skipped";
        QTest::newRow("restore --dry-run: one block") << QStringList{"restore", "--dry-run", "DIR/one-block.mct"} << -1
                                                      << "dry run: 1 block would be written, 3 skipped";
        // S, G, the trailer read of sector 1, the card check after it; the
        // write of block 4 meets the other card.
        QTest::newRow("restore onto another card: one block")
            << QStringList{"restore", "DIR/one-block.mct"} << 4
            << "card 07000001: no block written; then card 07000002 "
               "was in the field: block 4 may have been written to it";
    }
    void oneIsSaidInTheSingular()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, swapAfter);
        QFETCH(QString, said);
        CardImage oneBlock = *CardImage::FromBytes(keyedImage());
        for (int block = 0; block < BlockCount; ++block)
            if (block != 4)
                oneBlock.forgetBlock(block);
        QVERIFY(WriteDumpFile(file("one-block.mct"), oneBlock, DumpFormat::Mct).ok());
        arguments.replaceInStrings("DIR", dir.path());
        said.replace("DIR", dir.path());
        Emulator emulator(Card(QByteArray::fromHex("07000001")).image());
        QVERIFY(emulator.started());
        if (swapAfter >= 0)
            emulator.cardSwappedAfter(swapAfter, Card(QByteArray::fromHex("07000002")));
        const Run run = cli(QStringList{"--port", emulator.path()} + arguments);
        QVERIFY2((run.out + run.err).contains(said.toUtf8()), (run.out + run.err).constData());
    }

    void refusedWritesLeaveTheCardAlone_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("locking trailer") << QStringList{"write", "7", "FFFFFFFFFFFFAD8522DFCEBBCADDBACE"}
                                         << "access bytes AD8522 are inconsistent";
        QTest::newRow("locking tail") << QStringList{"set-key", "1", "A0A1A2A3A4A5", "--tail", "AD8522DFCEBBCADDBACE"}
                                      << "access bytes AD8522 are inconsistent";
        QTest::newRow("short data") << QStringList{"write", "4", "0011"}
                                    << "data: 4 digits; a block is 32 hexadecimal digits";
        QTest::newRow("trailer nobody can write again")
            << QStringList{"write", "23", "FFFFFFFFFFFF778F0869FFFFFFFFFFFF"}
            << "access bytes 778F08 let no key write key A or the access "
               "bits; the trailer can never be written again; use "
               "--allow-permanent";
        QTest::newRow("tail nobody can write again")
            << QStringList{"set-key", "5", "A0A1A2A3A4A5", "--tail", "77878869FFFFFFFFFFFF"}
            << "access bytes 778788 let no key write key A or the access bits";
        QTest::newRow("tail only key B can write again")
            << QStringList{"set-key", "5", "A0A1A2A3A4A5", "--tail", "7F078869FFFFFFFFFFFF"}
            << "access bytes 7F0788 let only key B write key A and the access bits; this tool authenticates with key "
               "A only";
        QTest::newRow("block 0 without --block0")
            << QStringList{"write", "0", "1A2B3C4D401802000000000000000000"} << "it is written only with --block0";
        QTest::newRow("block 0 with a wrong check byte")
            << QStringList{"write", "--block0", "0", "1A2B3C4D411802000000000000000000"}
            << "block 0's check byte (byte 4) is 41, not 40, the XOR of the UID 1A2B3C4D";
        QTest::newRow("value block 0") << QStringList{"value", "write", "0", "5"}
                                       << "it is never written as a value block";
    }

    void refusedWritesLeaveTheCardAlone()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        Emulator emulator;
        QVERIFY(emulator.started());
        const QByteArray before = emulator.server().card().image();
        const Run run = cli(QStringList{"--port", emulator.path()} + arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
        QCOMPARE(emulator.requests(), 0);
        QCOMPARE(emulator.server().card().image(), before);
    }

    // A FIFO would hang the tool and a device or folder must not become a
    // file: each is refused at once, before the reader is asked anything.
    void filesThatAreNotRegularAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("FIFO as --keys") << "fifo" << QStringList{"--keys", "PATH", "dump", "out.mct"};
        QTest::newRow("FIFO as the dump to restore") << "fifo" << QStringList{"--format", "mct", "restore", "PATH"};
        QTest::newRow("FIFO to dump into") << "fifo" << QStringList{"--format", "bin", "dump", "PATH"};
        QTest::newRow("device to dump into") << "device" << QStringList{"--format", "bin", "dump", "PATH"};
        QTest::newRow("folder to dump into") << "folder" << QStringList{"--format", "mct", "dump", "PATH"};
        QTest::newRow("device to save keys into") << "device" << QStringList{"keys", "--save", "PATH"};
    }

    void filesThatAreNotRegularAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, arguments);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = SpecialFile(kind, QDir(folder.path()));
        QVERIFY(!path.isEmpty());
        arguments.replaceInStrings(QStringLiteral("PATH"), path);
        arguments.replaceInStrings(QStringLiteral("out.mct"), file("out.mct"));
        const mode_t type = FileTypeOf(path);
        Emulator emulator;
        QVERIFY(emulator.started());
        const Run run = cli(QStringList{"--port", emulator.path()} + arguments, 10000);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains((path + ": is ").toUtf8()) && run.err.contains("not a regular file"),
                 run.err.constData());
        QCOMPARE(emulator.requests(), 0);
        QCOMPARE(FileTypeOf(path), type);
        QVERIFY(!QFile::exists(file("out.mct")));
    }

    // A raw file holds zeros where key A could not read key B; raw bytes on
    // standard input are such a file too.
    void restoreFromARawFileKeepsAnUnreadKeyBOffTheCard_data()
    {
        QTest::addColumn<bool>("fromStandardInput");
        QTest::newRow("file") << false;
        QTest::newRow("standard input") << true;
    }
    void restoreFromARawFileKeepsAnUnreadKeyBOffTheCard()
    {
        QFETCH(bool, fromStandardInput);
        QByteArray image = Card(DefaultUid).image();
        setTrailer(image, 5, trailerBytes("FFFFFFFFFFFF", "7F0788", "000000000000"));
        const QString path = file("unread-key-b.bin");
        QVERIFY(WriteDumpFile(path, *CardImage::FromBytes(image), DumpFormat::Binary).ok());
        const QString source = fromStandardInput ? QStringLiteral("-") : path;
        const std::optional<QByteArray> input
            = fromStandardInput ? std::optional(readFile(path)) : std::optional<QByteArray>();
        Emulator emulator;
        QVERIFY(emulator.started());
        const QByteArray before = emulator.server().block(23);
        const QStringList restore{"--port", emulator.path(), "restore", "--trailers", "--allow-permanent"};
        const QJsonObject skipped = jsonRun(restore + QStringList{source}, 1, input);
        QCOMPARE(emulator.server().block(23), before);
        QString reason;
        for (const QJsonValue &step : skipped.value("steps").toArray())
            if (step.toObject().value("block").toInt() == 23)
                reason = step.toObject().value("skipped").toString();
        QVERIFY2(reason.contains("may be a placeholder") && reason.contains("--trust-key-b"), qPrintable(reason));

        jsonRun(restore + QStringList{"--trust-key-b", source}, 0, input);
        QCOMPARE(emulator.server().block(23).mid(6), image.mid(23 * BlockSize + 6, 10));
    }

    void valueBlockOfTheDatasheet()
    {
        Emulator emulator;
        QVERIFY(emulator.started());
        QCOMPARE(cli({"--port", emulator.path(), "value", "write", "1:1", "1234567", "--addr", "17"}).exitCode, 0);
        QCOMPARE(emulator.server().block(5), QByteArray::fromHex("87D612007829EDFF87D6120011EE11EE"));
        const QJsonObject read = jsonRun({"--port", emulator.path(), "value", "read", "5"}, 0);
        QCOMPARE(read.value("value").toInt(), 1234567);
        QCOMPARE(read.value("address").toInt(), 17);
    }

    void dumpOfAFreshCardIsTheCardAndQuiet()
    {
        Emulator emulator;
        QVERIFY(emulator.started());
        const Run run = cli({"--port", emulator.path(), "dump", file("fresh.bin")});
        QCOMPARE(run.exitCode, 0);
        // Standard error is not a terminal: no progress bar, and nothing went wrong.
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(readFile(file("fresh.bin")), emulator.server().card().image());
    }

    void dumpOfAMixedCardMarksTheUnknownAndExitsOne()
    {
        QByteArray image = keyedImage();
        setTrailer(image, 20, trailerBytes("FFFFFFFFFFFF", "AD8522"));
        setTrailer(image, 33, trailerBytes("123456789ABC"));
        Emulator emulator(image);
        QVERIFY(emulator.started());
        const QJsonObject document
            = jsonRun({"--port", emulator.path(), "--keys", file("mixed.keys"), "dump", file("mixed.mct")}, 1);
        QCOMPARE(document.value("problems").toArray().size(), 2);

        const DumpLoad load = ReadDumpFile(file("mixed.mct"), DumpFormat::Mct);
        QVERIFY2(load.ok(), qPrintable(load.message()));
        CardImage expected = *CardImage::FromBytes(image);
        for (int sector : {20, 33})
            for (int b = 0; b < BlocksInSector(sector); ++b)
                expected.forgetBlock(BlockAddress(sector, b));
        QCOMPARE(load.value(), expected);
    }

    void rawDumpOfAnIncompleteCardSaysWhatIsLost()
    {
        QByteArray image = keyedImage();
        setTrailer(image, 33, trailerBytes("123456789ABC"));
        Emulator emulator(image);
        QVERIFY(emulator.started());
        const Run run = cli({"--port", emulator.path(), "--keys", file("mixed.keys"), "dump", file("lossy.bin")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("cannot mark unknown bytes"), run.err.constData());
        QByteArray expected = image;
        expected.replace(BlockAddress(33, 0) * BlockSize, 16 * BlockSize, QByteArray(16 * BlockSize, '\0'));
        QCOMPARE(readFile(file("lossy.bin")), expected);
    }

    void dumpRestoreDumpGivesTheSameFile()
    {
        {
            Emulator original(keyedImage());
            QVERIFY(original.started());
            QCOMPARE(cli({"--port", original.path(), "--keys", file("mixed.keys"), "dump", file("first.mct")}).exitCode,
                     0);
        }
        Emulator fresh;
        QVERIFY(fresh.started());
        const QJsonObject restored
            = jsonRun({"--port", fresh.path(), "restore", "--trailers", "--verify", file("first.mct")}, 0);
        QCOMPARE(restored.value("failed").toInt(), 0);
        QCOMPARE(restored.value("written").toInt(), BlockCount - 1);
        QCOMPARE(cli({"--port", fresh.path(), "--keys", file("mixed.keys"), "dump", file("second.mct")}).exitCode, 0);
        QCOMPARE(readFile(file("second.mct")), readFile(file("first.mct")));
    }

    void restoreRefusesWhatWouldHarmTheCard()
    {
        CardImage file0 = *CardImage::FromBytes(keyedImage());
        file0.setBytes(TrailerBlock(1), CardImage::AccessOffset, QByteArray::fromHex("AD8522"));
        file0.forget(TrailerBlock(2), 0, CardImage::KeySize);
        QVERIFY(WriteDumpFile(file("harmful.mct"), file0, DumpFormat::Mct).ok());

        Emulator emulator;
        QVERIFY(emulator.started());
        const QByteArray before = emulator.server().card().image();
        const QJsonObject document = jsonRun(
            {"--port", emulator.path(), "--keys", file("mixed.keys"), "restore", "--trailers", file("harmful.mct")}, 1);
        QMap<int, QString> skipped;
        for (const QJsonValue &step : document.value("steps").toArray())
            if (step.toObject().contains("skipped"))
                skipped.insert(step.toObject().value("block").toInt(), step.toObject().value("skipped").toString());
        QCOMPARE(skipped.keys(), (QList<int>{0, 7, 11}));
        QVERIFY(skipped[0].contains("--block0"));
        QVERIFY(skipped[7].contains("inconsistent"));
        QVERIFY(skipped[11].contains("key A"));
        const QByteArray after = emulator.server().card().image();
        for (int block : {0, 7, 11})
            QCOMPARE(after.mid(block * BlockSize, BlockSize), before.mid(block * BlockSize, BlockSize));
    }

    void dryRunSendsNothing()
    {
        QVERIFY(WriteDumpFile(file("plan.mct"), *CardImage::FromBytes(keyedImage()), DumpFormat::Mct).ok());
        Emulator emulator;
        QVERIFY(emulator.started());
        const QByteArray before = emulator.server().card().image();
        const QJsonObject document
            = jsonRun({"--port", emulator.path(), "restore", "--dry-run", "--trailers", file("plan.mct")}, 0);
        QCOMPARE(document.value("plan").toArray().size(), BlockCount);
        QCOMPARE(emulator.requests(), 0);
        QCOMPARE(emulator.server().card().image(), before);
    }

    void fileThatDoesNotParseIsRefusedBeforeAnythingIsSent()
    {
        writeFile(file("broken.mct"), "+Sector: 0\n00112233\n");
        Emulator emulator;
        QVERIFY(emulator.started());
        const Run run = cli({"--port", emulator.path(), "restore", file("broken.mct")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("broken.mct:2"), run.err.constData());
        QCOMPARE(emulator.requests(), 0);
    }

    void keysFindsAMixedLayoutAndSavesIt()
    {
        Emulator emulator(keyedImage());
        QVERIFY(emulator.started());
        const QJsonObject document = jsonRun({"--port", emulator.path(), "keys", "--save", file("found.keys")}, 0);
        const QJsonArray sectors = document.value("sectors").toArray();
        QCOMPARE(sectors.size(), SectorCount);
        QCOMPARE(sectors[3].toObject().value("keyA").toString(), "A0A1A2A3A4A5");
        QCOMPARE(sectors[35].toObject().value("keyA").toString(), "D3F7D3F7D3F7");
        QCOMPARE(sectors[4].toObject().value("keyA").toString(), "FFFFFFFFFFFF");
        QCOMPARE(readFile(file("found.keys")), QByteArray("FFFFFFFFFFFF\nA0A1A2A3A4A5\nD3F7D3F7D3F7\n"));
    }

    void diffAndConvertAcrossFormats()
    {
        const CardImage image = *CardImage::FromBytes(keyedImage());
        QVERIFY(WriteDumpFile(file("one.json"), image, DumpFormat::Json).ok());
        QCOMPARE(cli({"convert", file("one.json"), file("one.eml")}).exitCode, 0);
        QCOMPARE(jsonRun({"diff", file("one.json"), file("one.eml")}, 0).value("identical").toBool(), true);

        CardImage changed = image;
        changed.setBytes(9, 3, QByteArray(1, '\x77'));
        QVERIFY(WriteDumpFile(file("two.mct"), changed, DumpFormat::Mct).ok());
        const QJsonObject diff = jsonRun({"diff", file("one.eml"), file("two.mct")}, 1);
        const QJsonArray sectors = diff.value("differingSectors").toArray();
        QCOMPARE(sectors.size(), 1);
        QCOMPARE(sectors[0].toObject().value("sector").toInt(), 2);
        const QJsonObject block = sectors[0].toObject().value("blocks").toArray()[0].toObject();
        QCOMPARE(block.value("block").toInt(), 9);
        QCOMPARE(block.value("positions").toArray(), QJsonArray{3});
        QCOMPARE(diff.value("identicalSectors").toArray().size(), SectorCount - 1);
    }

    // Each side is labelled with its file; a sector only one file knows is one line.
    void diffLabelsEachSideWithItsFile_data()
    {
        QTest::addColumn<bool>("wholeFirst");
        QTest::newRow("the first file knows sector 5") << true;
        QTest::newRow("the second file knows sector 5") << false;
    }
    void diffLabelsEachSideWithItsFile()
    {
        QFETCH(bool, wholeFirst);
        const CardImage whole = *CardImage::FromBytes(keyedImage());
        CardImage part = whole;
        for (int b = 0; b < 4; ++b)
            part.forgetBlock(BlockAddress(5, b));
        part.setBytes(9, 3, QByteArray(1, '\x77'));
        const QString wholePath = file("whole.mct");
        const QString partPath = file("part.mct");
        QVERIFY(WriteDumpFile(wholePath, whole, DumpFormat::Mct).ok());
        QVERIFY(WriteDumpFile(partPath, part, DumpFormat::Mct).ok());
        const QString first = wholeFirst ? wholePath : partPath;
        const QString second = wholeFirst ? partPath : wholePath;

        const Run run = cli({"diff", first, second});
        QCOMPARE(run.exitCode, 1);
        const QStringList lines = QString::fromUtf8(run.out).split('\n');
        QVERIFY2(lines.contains("sector 5: known only in " + wholePath), run.out.constData());
        for (const QString &line : lines)
            QVERIFY2(!line.startsWith("sector 5 block"), qPrintable(line));
        const int at = int(lines.indexOf("sector 2 block 9:"));
        QVERIFY2(at >= 0, run.out.constData());
        const QString wholeText = "09090909090909090909090909090909";
        const QString partText = "09090977090909090909090909090909";
        // whole.mct is one letter longer: part.mct is padded to line up.
        QCOMPARE(lines[at + 1], "  " + first + (wholeFirst ? " " : "  ") + (wholeFirst ? wholeText : partText));
        QCOMPARE(lines[at + 2], "  " + second + (wholeFirst ? "  " : " ") + (wholeFirst ? partText : wholeText));
        QCOMPARE(lines[at + 3], QString(2 + wholePath.size() + 1 + 6, ' ') + "^^");

        const QJsonObject document = jsonRun({"diff", first, second}, 1);
        QCOMPARE(document.value("a").toString(), first);
        QCOMPARE(document.value("b").toString(), second);
        const QJsonArray sectors = document.value("differingSectors").toArray();
        QCOMPARE(sectors.size(), 2);
        QCOMPARE(sectors[1].toObject(), (QJsonObject{{"sector", 5}, {"knownOnlyIn", wholePath}}));
    }

    void aclEncodesWhatItDecodes_data()
    {
        QTest::addColumn<QString>("bits");
        for (const char *bits : {"000", "001", "010", "011", "100", "101", "110", "111"})
            QTest::newRow(bits) << QString::fromLatin1(bits);
    }

    void aclEncodesWhatItDecodes()
    {
        QFETCH(QString, bits);
        // Each group gets a different condition, so a group mixed up shows.
        const QStringList conditions{bits, "000", "111", "001"};
        const QJsonObject encoded = jsonRun(QStringList{"acl", "--encode"} + conditions, 0);
        const QString bytes = encoded.value("accessBytes").toString();
        const QJsonObject decoded = jsonRun({"acl", bytes}, 0);
        QVERIFY(decoded.value("consistent").toBool());
        const QJsonArray groups = decoded.value("groups").toArray();
        QCOMPARE(groups.size(), 4);
        for (int group = 0; group < 4; ++group)
            QCOMPARE(groups[group].toObject().value("bits").toString(), conditions[group]);
    }

    void aclOfTheTransportConfiguration()
    {
        const QJsonObject decoded = jsonRun({"acl", "FF078069"}, 0);
        QCOMPARE(decoded.value("generalPurposeByte").toString(), "69");
        const QJsonObject block0 = decoded.value("groups").toArray()[0].toObject();
        QCOMPARE(block0.value("write").toString(), "key A|B");
        const QJsonObject trailer = decoded.value("groups").toArray()[3].toObject();
        QCOMPARE(trailer.value("bits").toString(), "001");
        QCOMPARE(trailer.value("readKeyA").toString(), "never");
        QCOMPARE(trailer.value("writeAccessBytes").toString(), "key A");
        QCOMPARE(decoded.value("permanent").toArray(), QJsonArray());
    }

    // A settings file that cannot take the change (here a folder where the
    // file belongs) is an error, not a silent success.
    void aPortAssignmentTheSettingsFileDoesNotTakeFails_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("assign") << QStringList{"ports", "assign", "3", "/dev/ttyUSB0"};
        QTest::newRow("clear") << QStringList{"ports", "clear", "3"};
    }
    void aPortAssignmentTheSettingsFileDoesNotTakeFails()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir config;
        QVERIFY(QDir(config.path()).mkpath("TIRAX/KAVRELConfig.conf"));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", config.path());
        process.setProcessEnvironment(environment);
        StartCli(process, arguments);
        const Run run = FinishCli(process);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("KAVRELConfig.conf: the settings file did not"), run.err.constData());
        QVERIFY(run.out.isEmpty());
    }

    void traceShowsEveryFrameOnStandardError()
    {
        Emulator emulator;
        QVERIFY(emulator.started());
        const Run run = cli({"--port", emulator.path(), "--trace", "uid"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.trimmed(), QByteArray("1A2B3C4D"));
        // S and its reply bring the line in step; then the request and the
        // reply, each with its bytes in hexadecimal.
        QCOMPARE(run.err.count('\n'), 4);
        QVERIFY2(run.err.indexOf("01 53 35 32 0D") < run.err.indexOf("01 47 34 36 0D"), run.err.constData());
        QVERIFY2(run.err.contains("<STX>G001A2B3C4D"), run.err.constData());
    }

    void helpAndVersionGoToStandardOutput()
    {
        const Run help = cli({"--help"});
        QCOMPARE(help.exitCode, 0);
        for (const char *word :
             {"dump", "restore", "keys", "acl", "value", "diff", "show", "convert", "ports", "Exit status"})
            QVERIFY2(help.out.contains(word), word);
        const Run version = cli({"--version"});
        QCOMPARE(version.exitCode, 0);
        QVERIFY(version.out.startsWith("kavrel-m1-cli "));
    }
};

QTEST_GUILESS_MAIN(CliProgramTest)
#include "tst_cli_program.moc"
