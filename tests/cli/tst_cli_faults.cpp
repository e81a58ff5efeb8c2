#include "card/AccessConditions.h"
#include "card/DumpFile.h"
#include "tests/support/CliRunner.h"
#include "tests/support/EmulatedCard.h"
#include "tests/support/EmulatorLog.h"
#include "tests/support/EmulatorProgram.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using kavrel::card::BlockCount;
using kavrel::card::BlockSize;
using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::card::DumpLoad;
using kavrel::card::EncodeAccessBytes;
using kavrel::card::IsTrailer;
using kavrel::card::SectorCount;
using kavrel::sim::Card;
using kavrel::sim::DefaultUid;
using kavrel::sim::ReplyFaults;

namespace {

QByteArray readFile(const QString &path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QByteArray blockPattern(int block)
{
    return QByteArray(BlockSize, char(block)).toHex().toUpper();
}

} // namespace

// The command-line tool against a reader that stalls, stops answering or
// loses its card mid-run, and a run cut short: what it reports, what it
// leaves in files and what reached the card.
class CliFaultsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString file(const QString &name) const { return dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void aDumpThatStopsNeverReplacesTheFile_data()
    {
        QTest::addColumn<bool>("cardOut");
        QTest::addColumn<QString>("why");
        QTest::newRow("reader stops answering") << false << "stopped answering";
        QTest::newRow("card taken away") << true << "no card in the field";
    }
    void aDumpThatStopsNeverReplacesTheFile()
    {
        QFETCH(bool, cardOut);
        QFETCH(QString, why);
        const Card card = cardFrom(patternedImage());
        CountingEmulator emulator(card);
        QVERIFY(emulator.started());
        const QString path = file(QStringLiteral("card-%1.mct").arg(cardOut));
        QCOMPARE(RunCli({"--port", emulator.path(), "dump", path}).exitCode, 0);
        const QByteArray good = readFile(path);

        // S, the G that names the card, then ten trailer reads into the second dump.
        const int after = emulator.requests() + 2 + 10;
        if (cardOut)
            emulator.cardOutAfter(after);
        else
            emulator.faultsAfter(after, NoReplies());
        const CliRun run = RunCli({"--json", "--port", emulator.path(), "dump", path});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.json().value("stopped").toString().contains(why), run.out.constData());
        QVERIFY2(run.err.contains(".mct.partial") && run.err.contains("left as it was"), run.err.constData());
        QCOMPARE(readFile(path), good);
        const DumpLoad partial = ReadDumpFile(path + ".partial", DumpFormat::Mct);
        QVERIFY(partial.ok());
        QVERIFY(!partial.value().complete());
        QCOMPARE(partial.value().keyA(9), QByteArray::fromHex("FFFFFFFFFFFF"));
    }

    // The emulator program stopped with SIGSTOP for longer than a reply may
    // take, then continued, answers the requests that queued up: the dump
    // still stores every block as the block it asked for. Killed, it ends
    // the dump at once, and the file from before stays as it was.
    void theEmulatorProgramStoppedOrKilledMidDump_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("stopped and continued") << false;
        QTest::newRow("killed") << true;
    }
    void theEmulatorProgramStoppedOrKilledMidDump()
    {
        QFETCH(bool, killed);
        // The emulator program with its frame log on standard output.
        QProcess emulator;
        const QString device = StartEmulatorProgram(emulator, {"--log", "--baud", "115200"});
        QVERIFY(!device.isEmpty());
        const QString path = file(QStringLiteral("program-%1.mct").arg(killed));
        QCOMPARE(RunCli({"--port", device, "dump", path}).exitCode, 0);
        const QByteArray good = readFile(path);
        QVERIFY(AwaitEmulatorRequests(emulator, 54));

        const QString again = killed ? path : path + ".again.mct";
        QProcess dump;
        StartCli(dump, {"--port", device, "dump", again});
        QVERIFY(AwaitEmulatorRequests(emulator, 12));
        if (killed) {
            emulator.kill();
            emulator.waitForFinished();
        } else {
            ::kill(pid_t(emulator.processId()), SIGSTOP);
            QTest::qWait(1500);
            ::kill(pid_t(emulator.processId()), SIGCONT);
        }
        const CliRun run = FinishCli(dump, 10000);
        QCOMPARE(readFile(path), good);
        if (killed) {
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains("device is gone") || run.err.contains("stopped answering"), run.err.constData());
            QVERIFY(QFile::exists(path + ".partial"));
        } else {
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(readFile(again), good);
            emulator.terminate();
            emulator.waitForFinished();
        }
    }

    // A run killed while its reply was on the way: the next run drops that
    // reply and takes its own.
    void aLateReplyOfAKilledRunIsNotTakenByTheNext()
    {
        CountingEmulator emulator(cardFrom(patternedImage()));
        QVERIFY(emulator.started());
        emulator.server().setFaults(DelayedReplies(200));
        QProcess first;
        StartCli(first, {"--port", emulator.path(), "read", "4"});
        // S, G, then H60 for block 4, whose reply is 200 ms away.
        QTRY_VERIFY_WITH_TIMEOUT(emulator.requests() >= 3, 20000);
        first.kill();
        first.waitForFinished();
        const CliRun second = RunCli({"--port", emulator.path(), "read", "8"});
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.out, "card 1A2B3C4D\n" + blockPattern(8) + '\n');
    }

    // The reply came too late, but the card carried the write out.
    void aWriteWithoutItsReplyMayHaveBeenWritten_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("block");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("write") << QStringList{"write", "4", "00112233445566778899AABBCCDDEEFF"} << 4
                               << QStringList{"write block 4: may have been written"};
        QTest::newRow("value write") << QStringList{"value", "write", "5", "7"} << 5
                                     << QStringList{"write block 5: may have been written"};
        QTest::newRow("set-key") << QStringList{"set-key", "1", "A0A1A2A3A4A5"} << 7
                                 << QStringList{"may have been written",
                                                "either FFFFFFFFFFFF (old) or A0A1A2A3A4A5 (new)"};
    }
    void aWriteWithoutItsReplyMayHaveBeenWritten()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, block);
        QFETCH(QStringList, said);
        CountingEmulator emulator(cardFrom(patternedImage()));
        QVERIFY(emulator.started());
        const QByteArray before = emulator.server().block(block);
        // After the S that brings the line in step and the G that names the
        // card, the write's reply is late.
        emulator.faultsAfter(2, DelayedReplies(600));
        const CliRun run = RunCli(QStringList{"--json", "--port", emulator.path()} + arguments);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.json().value("mayBeWritten").toBool());
        for (const QString &part : said)
            QVERIFY2(run.err.contains(part.toLatin1()), run.err.constData());
        QTRY_VERIFY(emulator.server().block(block) != before);
    }

    // A reader whose replies all come with a wrong checksum is not called
    // silent: the message says what came.
    void wrongChecksumsAreNotTakenForSilence()
    {
        CountingEmulator emulator(cardFrom(patternedImage()));
        QVERIFY(emulator.started());
        ReplyFaults badChecksum;
        badChecksum.badChecksum = true;
        emulator.server().setFaults(badChecksum);
        const CliRun run = RunCli({"--port", emulator.path(), "info"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("the reader stopped answering: 1 reply with a wrong checksum (noise on the line, or "
                                  "a wrong baud rate) came in answer to S"),
                 run.err.constData());
        QVERIFY2(!run.err.contains("check that the reader is powered"), run.err.constData());
    }

    // A trailer's echo carries key B back; the messages show it masked, in
    // text and in --json alike.
    void aTrailersKeyBStaysOutOfTheMessages_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("set-key") << QStringList{"set-key", "1", "C1C2C3C4C5C6", "--tail", "FF078069B1B2B3B4B5B6"};
        QTest::newRow("write of a trailer") << QStringList{"write", "7", "FFFFFFFFFFFFFF078069B1B2B3B4B5B6"};
    }
    void aTrailersKeyBStaysOutOfTheMessages()
    {
        QFETCH(QStringList, arguments);
        for (const QStringList &output : {QStringList{}, QStringList{"--json"}}) {
            CountingEmulator emulator(cardFrom(patternedImage()));
            QVERIFY(emulator.started());
            // After the S that brings the line in step and the G that names
            // the card, the write's reply has a wrong checksum.
            ReplyFaults badChecksum;
            badChecksum.badChecksum = true;
            emulator.faultsAfter(2, badChecksum);
            emulator.faultsAfter(3, {});
            const CliRun run = RunCli(output + QStringList{"--port", emulator.path()} + arguments);
            QCOMPARE(run.exitCode, 1);
            const QByteArray said = run.err + run.out;
            QVERIFY2(said.contains("has a wrong checksum: <STX>I00************FF078069************"), said.constData());
            QVERIFY2(!said.contains("B1B2B3B4B5B6"), said.constData());
        }
    }

    void restoreCountsWritesThatMayHaveBeenWritten()
    {
        QByteArray image = patternedImage();
        setTrailer(image, 1, trailerBytes("A0A1A2A3A4A5"));
        const QString path = file("restore.mct");
        QVERIFY(WriteDumpFile(path, *CardImage::FromBytes(image), DumpFormat::Mct).ok());
        CountingEmulator emulator{Card(DefaultUid)};
        QVERIFY(emulator.started());
        // S, G, 40 trailer reads, the G that checks the card after them and
        // after each sector, blocks 1, 2, 3 (trailer), the check, blocks 4,
        // 5, 6 and the trailer of sector 1, whose reply is late.
        emulator.faultsAfter(50, DelayedReplies(450));
        emulator.faultsAfter(51, {});
        const CliRun run = RunCli({"--json", "--port", emulator.path(), "restore", "--trailers", path});
        QCOMPARE(run.exitCode, 1);
        const QJsonObject json = run.json();
        QCOMPARE(json.value("written").toInt(), 254);
        QCOMPARE(json.value("mayBeWritten").toInt(), 1);
        QCOMPARE(json.value("failed").toInt(), 0);
        QCOMPARE(json.value("uncertainTrailers").toArray(),
                 (QJsonArray{QJsonObject{{"sector", 1}, {"oldKeyA", "FFFFFFFFFFFF"}, {"newKeyA", "A0A1A2A3A4A5"}}}));
        const CliRun text = RunCli({"--port", emulator.path(), "--key", "A0A1A2A3A4A5", "restore", path});
        QVERIFY2(text.out.contains("0 may have been written"), text.out.constData());
        QCOMPARE(emulator.server().block(6), image.mid(6 * BlockSize, BlockSize));
    }

    // Another card in the field part way through a run is noticed: the run
    // stops and says which card got what. A dump keeps only what the key
    // search read of the first card.
    void aCardSwappedMidRunIsNamed_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<int>("after");
        // restore: S, G, 40 trailer reads, a card check, then writes and a
        // card check a sector.
        QTest::newRow("restore") << "restore" << 2 + 40 + 1 + 30;
        // dump: S, G, 40 trailer reads, the card check, two sector runs.
        QTest::newRow("dump, in the reads") << "dump" << 2 + 40 + 1 + 2;
        // In the key search: the card check after it finds the other card.
        QTest::newRow("dump, in the key search") << "dump" << 2 + 20;
    }
    void aCardSwappedMidRunIsNamed()
    {
        QFETCH(QString, run);
        QFETCH(int, after);
        const QByteArray first = QByteArray::fromHex("07000001");
        QByteArray image = patternedImage();
        image.replace(0, BlockSize, Card(first).image().left(BlockSize));
        CountingEmulator emulator(run == "dump" ? cardFrom(image) : Card(first));
        QVERIFY(emulator.started());
        emulator.cardSwappedAfter(after, Card(QByteArray::fromHex("07000002")));
        const QString target = file(QStringLiteral("swapped-%1.mct").arg(QString::fromLatin1(QTest::currentDataTag())));
        if (run == "restore")
            QVERIFY(WriteDumpFile(target, *CardImage::FromBytes(image), DumpFormat::Mct).ok());
        const CliRun result = RunCli({"--json", "--port", emulator.path(), run, target});
        QCOMPARE(result.exitCode, 1);
        const QJsonObject json = result.json();
        QCOMPARE(json.value("uid").toString(), QStringLiteral("07000001"));
        if (run == "restore") {
            QVERIFY2(result.err.contains("restore stopped: card 07000001: blocks 1-2, 4-"), result.err.constData());
            QVERIFY2(result.err.contains("; then card 07000002 was in the field: blocks "), result.err.constData());
            QVERIFY2(result.err.contains(" may have been written to it"), result.err.constData());
            // A check after each sector: at most one sector's writes are in doubt.
            QVERIFY(json.value("mayBeWritten").toInt() >= 1 && json.value("mayBeWritten").toInt() <= 3);
            QVERIFY(json.value("notTried").toInt() > 0);
            return;
        }
        QVERIFY2(result.err.contains("card 07000002 is in the field in place of card 07000001"),
                 result.err.constData());
        QVERIFY(!QFile::exists(target));
        // What the search read stands only when the card was the same after it.
        if (after < 2 + 40) {
            QVERIFY2(result.err.contains("dump stopped with nothing read of the card, nothing written"),
                     result.err.constData());
            QVERIFY(!QFile::exists(target + ".partial"));
            return;
        }
        QVERIFY2(result.err.contains("there was no " + target.toUtf8() + " and none is made"), result.err.constData());
        const DumpLoad partial = ReadDumpFile(target + ".partial", DumpFormat::Mct);
        QVERIFY2(partial.ok(), qPrintable(partial.message()));
        for (int block = 1; block < BlockCount; ++block)
            if (!IsTrailer(block))
                QVERIFY2(!partial.value().blockTouched(block), qPrintable(QString::number(block)));
        QCOMPARE(*partial.value().keyA(5), QByteArray::fromHex("FFFFFFFFFFFF"));
    }

    void keysOnAnInterruptionShowAndSaveWhatWasFound_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
    }
    void keysOnAnInterruptionShowAndSaveWhatWasFound()
    {
        QFETCH(int, signal);
        QByteArray image = patternedImage();
        for (int sector = 4; sector < SectorCount; ++sector)
            setTrailer(image, sector, trailerBytes("123456789ABC"));
        CountingEmulator emulator(cardFrom(image));
        QVERIFY(emulator.started());
        emulator.server().setFaults(DelayedReplies(20));
        const QString saved = file(QStringLiteral("found-%1.keys").arg(signal));
        QProcess process;
        StartCli(process, {"--json", "--port", emulator.path(), "keys", "--save", saved});
        // S, G, sectors 0-3, then the first keys tried on sector 4.
        QTRY_VERIFY_WITH_TIMEOUT(emulator.requests() >= 9, 20000);
        ::kill(pid_t(process.processId()), signal);
        const CliRun run = FinishCli(process);
        QCOMPARE(run.exitCode, 1);
        const QJsonObject json = run.json();
        QCOMPARE(json.value("stopped").toString(), QStringLiteral("interrupted"));
        const QJsonArray sectors = json.value("sectors").toArray();
        QVERIFY(sectors.size() >= 4 && sectors.size() < SectorCount);
        for (int sector = 0; sector < 4; ++sector)
            QCOMPARE(sectors[sector].toObject().value("keyA").toString(), QStringLiteral("FFFFFFFFFFFF"));
        QVERIFY2(readFile(saved).contains("FFFFFFFFFFFF"), readFile(saved).constData());
    }

    // Key B that the access bits hide from key A is all a dump cannot know.
    void aDumpMissingOnlyAHiddenKeyBSucceeds()
    {
        QByteArray image = patternedImage();
        setTrailer(image, 5,
                   trailerBytes("FFFFFFFFFFFF", EncodeAccessBytes({0, 0, 0, 3}).toHex().toUpper().constData()));
        CountingEmulator emulator(cardFrom(image));
        QVERIFY(emulator.started());
        const CliRun run = RunCli({"--json", "--port", emulator.path(), "dump", file("hidden.json")});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject json = run.json();
        QCOMPARE(json.value("keyBHidden").toArray(), QJsonArray{5});
        QCOMPARE(json.value("unknownBytes").toInt(), 6);
        const QJsonObject sector5 = json.value("sectors").toArray()[5].toObject();
        QVERIFY(sector5.value("keyB").isNull());
        QCOMPARE(sector5.value("keyA").toString(), QStringLiteral("FFFFFFFFFFFF"));
    }
};

QTEST_GUILESS_MAIN(CliFaultsTest)
#include "tst_cli_faults.moc"
