#include "Version.h"
#include "config/ComPorts.h"
#include "config/Settings.h"
#include "link/Frame.h"
#include "link/ReaderLink.h"
#include "protocol/Commands.h"
#include "sim/Card.h"
#include "sim/CardFile.h"
#include "sim/EmulatorOptions.h"
#include "sim/LineTime.h"
#include "tests/support/EmulatorProgram.h"
#include "tests/support/KeyValues.h"
#include "tests/support/LinkExchange.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using kavrel::card::CardImage;
using kavrel::card::DumpLoad;
using kavrel::card::Key;
using kavrel::config::ComPortDevice;
using kavrel::config::PortPathSetting;
using kavrel::config::SettingsFilePath;
using kavrel::link::ReaderLink;
using kavrel::link::ReplyFrame;
using kavrel::protocol::CardIdBody;
using kavrel::protocol::ReadBlockBody;
using kavrel::protocol::Reply;
using kavrel::protocol::SerialNumberBody;
using kavrel::protocol::VersionBody;
using kavrel::protocol::WriteBlockBody;
using kavrel::sim::Card;
using kavrel::sim::DefaultSerialNumber;
using kavrel::sim::DefaultUid;
using kavrel::sim::DefaultVersion;
using kavrel::sim::ReadCardFile;
using kavrel::sim::TimeOnLine;

namespace {

constexpr int ComPort = 5;
const QByteArray KeyText = "FFFFFFFFFFFF";
const Key AnyKey = KeyOf(KeyText);
const QByteArray Data = "00112233445566778899AABBCCDDEEFF";

// True only for a reply that passes as a card id, so a failed exchange counts as no card. Waiting
// loops call it again and again, and each call sends a new request.
bool cardInField(ReaderLink &link)
{
    return JudgeCardId(ExchangeOnLink(link, CardIdBody())).ok();
}

} // namespace

// The built kavrel-m1-sim as the operator runs it: a process that announces
// its device in the settings file, answers through the link and cleans up.
class SimProgramTest : public QObject {
    Q_OBJECT

    ReaderLink link;
    // QTest runs every test on one object, so this folder outlives a single row: a data function
    // can name a file here that its test writes later.
    QTemporaryDir dir;

private slots:
    void cleanup() { link.close(); }

    void servesUntilStopped_data()
    {
        QTest::addColumn<int>("stopSignal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP, the terminal closed") << SIGHUP;
    }
    void servesUntilStopped()
    {
        QFETCH(int, stopSignal);
        const QString image = dir.filePath(QStringLiteral("saved.img"));
        const QString linkPath = dir.filePath(QStringLiteral("reader"));
        QProcess process;
        const QString device
            = StartEmulatorProgram(process, {"--com", QString::number(ComPort), "--link", linkPath, "--save", image});
        QVERIFY(device.startsWith(QStringLiteral("/dev/")));
        QCOMPARE(PortPathSetting(ComPort), device);
        QCOMPARE(QFileInfo(linkPath).symLinkTarget(), device);

        QVERIFY(!link.open(ComPortDevice(ComPort)));
        QCOMPARE(JudgeSerialNumber(ExchangeOnLink(link, SerialNumberBody())).valueOr({}),
                 QByteArray(DefaultSerialNumber));
        QVERIFY(JudgeWriteBlock(ExchangeOnLink(link, WriteBlockBody(AnyKey, 4, BlockOf(Data))), BlockOf(Data)).ok());
        QVERIFY(cardInField(link));

        // Input lines and signals take the card out and put it back.
        process.write("out\n");
        QTRY_VERIFY_WITH_TIMEOUT(!cardInField(link), 10000);
        ::kill(process.processId(), SIGUSR1);
        QTRY_VERIFY_WITH_TIMEOUT(cardInField(link), 10000);
        ::kill(process.processId(), SIGUSR2);
        QTRY_VERIFY_WITH_TIMEOUT(!cardInField(link), 10000);
        process.write("in\n");
        QTRY_VERIFY_WITH_TIMEOUT(cardInField(link), 10000);
        link.close();

        ::kill(process.processId(), stopSignal);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(PortPathSetting(ComPort).isEmpty());
        QVERIFY(!QFileInfo::exists(linkPath) && !QFileInfo(linkPath).isSymLink());
        const DumpLoad savedLoad = ReadCardFile(image);
        QVERIFY2(savedLoad.ok(), qPrintable(savedLoad.message()));
        const CardImage &saved = savedLoad.value();
        QCOMPARE(saved.block(4), QByteArray::fromHex(Data));
        QCOMPARE(saved.block(0).left(4), DefaultUid);
    }

    void loadsCardImage()
    {
        Card card(QByteArray::fromHex("0BADCAFE"));
        QCOMPARE(card.writeBlock(QByteArray::fromHex(KeyText), 200, QByteArray::fromHex(Data)).outcome,
                 Card::Outcome::Done);
        const QString image = dir.filePath(QStringLiteral("loaded.img"));
        QVERIFY(SaveCardFile(image, card).ok());
        QProcess process;
        const QString device
            = StartEmulatorProgram(process, {"--card", image, "--no-card", "--com", QString::number(ComPort)});
        QVERIFY(!device.isEmpty());
        QVERIFY(!link.open(ComPortDevice(ComPort)));
        QVERIFY(!cardInField(link));
        process.write("in\n");
        QTRY_VERIFY_WITH_TIMEOUT(cardInField(link), 10000);
        QCOMPARE(JudgeCardId(ExchangeOnLink(link, CardIdBody())).valueOr({}), QByteArray("0BADCAFE"));
        QCOMPARE(JudgeReadBlock(ExchangeOnLink(link, ReadBlockBody(AnyKey, 200))).valueOr({}), Data);
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
    }

    // Only sector 1 in the file: its bytes where the file knows them, a fresh
    // card's everywhere else, block 0 included.
    void servesAPartialDump_data()
    {
        QTest::addColumn<QStringList>("uidOption");
        QTest::addColumn<QByteArray>("block0");
        QTest::newRow("default UID") << QStringList()
                                     << QByteArray("1A2B3C4D40180200"
                                                   "0000000000000000");
        QTest::newRow("--uid") << QStringList{"--uid", "CAFE0102"}
                               << QByteArray("CAFE010237180200"
                                             "0000000000000000");
    }
    void servesAPartialDump()
    {
        QFETCH(QStringList, uidOption);
        QFETCH(QByteArray, block0);
        const QString dump = dir.filePath(QStringLiteral("one.mct"));
        QFile file(dump);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("+Sector: 1\n"
                   "48656C6C6F2C20726561646572210000\n"
                   "23303D4A5764717E8B98A5B2BFCCD9E6\n"
                   "--------------------------------\n"
                   "A0A1A2A3A4A5FF078069------------\n");
        file.close();
        QProcess process;
        QVERIFY(
            !StartEmulatorProgram(process, QStringList{"--card", dump, "--com", QString::number(ComPort)} + uidOption)
                 .isEmpty());
        QVERIFY(!link.open(ComPortDevice(ComPort)));
        const auto read = [this](const QByteArray &key, int block) {
            return JudgeReadBlock(ExchangeOnLink(link, ReadBlockBody(KeyOf(key), block))).valueOr({});
        };
        QCOMPARE(JudgeCardId(ExchangeOnLink(link, CardIdBody())).valueOr({}), block0.left(8));
        const QByteArray keyA = "A0A1A2A3A4A5";
        QCOMPARE(read(keyA, 4), QByteArray("48656C6C6F2C20726561646572210000"));
        QCOMPARE(read(keyA, 5), QByteArray("23303D4A5764717E8B98A5B2BFCCD9E6"));
        QCOMPARE(read(keyA, 6), QByteArray(32, '0'));
        QCOMPARE(read(keyA, 7), QByteArray("000000000000FF078069FFFFFFFFFFFF"));
        QVERIFY(!JudgeReadBlock(ExchangeOnLink(link, ReadBlockBody(AnyKey, 4))).ok());
        QCOMPARE(read(KeyText, 0), block0);
        QCOMPARE(read(KeyText, 8), QByteArray(32, '0'));
        QCOMPARE(read(KeyText, 11), QByteArray("000000000000FF078069FFFFFFFFFFFF"));
        QCOMPARE(read(KeyText, 200), QByteArray(32, '0'));
        QCOMPARE(read(KeyText, 255), QByteArray("000000000000FF078069FFFFFFFFFFFF"));
        link.close();
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
    }

    // The lines that swap the card: a good one puts its card in the field
    // (from an empty field too); a bad one says why on standard error and
    // leaves the card there was, written block and all, or the empty field.
    void swapLines_data()
    {
        QTest::addColumn<bool>("fieldEmpty");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<QByteArray>("uid"); // empty: the card there was stays
        QTest::addColumn<QByteArray>("block200");
        const QByteArray zeros(32, '0');
        QTest::newRow("uid") << false << QByteArray("uid 0badcafe") << QByteArray("card 0BADCAFE in the field")
                             << QByteArray("0BADCAFE") << zeros;
        QTest::newRow("uid into an empty field")
            << true << QByteArray("uid 01020304") << QByteArray("card 01020304 in the field") << QByteArray("01020304")
            << zeros;
        QTest::newRow("card FILE, binary")
            << false << QByteArray("card DIR/swap.bin") << QByteArray("card DEADBEEF in the field, from DIR/swap.bin")
            << QByteArray("DEADBEEF") << Data;
        QTest::newRow("card FILE, one sector: the default UID")
            << true << QByteArray("card DIR/sector1.mct") << QByteArray("card 1A2B3C4D in the field")
            << QByteArray("1A2B3C4D") << zeros;
        QTest::newRow("uid too short") << false << QByteArray("uid 0BADCA")
                                       << QByteArray("a UID is 4 bytes, 8 hexadecimal digits") << QByteArray()
                                       << QByteArray();
        QTest::newRow("uid too long") << true << QByteArray("uid 0BADCAFE01")
                                      << QByteArray("a UID is 4 bytes, 8 hexadecimal digits") << QByteArray()
                                      << QByteArray();
        QTest::newRow("missing file") << false << QByteArray("card DIR/none.mct") << QByteArray("none.mct")
                                      << QByteArray() << QByteArray();
        QTest::newRow("file that does not parse") << false << QByteArray("card DIR/broken.mct")
                                                  << QByteArray("broken.mct:2:") << QByteArray() << QByteArray();
        QTest::newRow("a folder") << false << QByteArray("card DIR") << QByteArray("not a regular file") << QByteArray()
                                  << QByteArray();
        QTest::newRow("no file") << false << QByteArray("card") << QByteArray("\"card\" needs a dump file")
                                 << QByteArray() << QByteArray();
        QTest::newRow("unknown line") << false << QByteArray("swap") << QByteArray("unknown input \"swap\"")
                                      << QByteArray() << QByteArray();
    }
    void swapLines()
    {
        QFETCH(bool, fieldEmpty);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, said);
        QFETCH(QByteArray, uid);
        QFETCH(QByteArray, block200);
        const QByteArray folder = QFile::encodeName(dir.path());
        Card card(QByteArray::fromHex("DEADBEEF"));
        QCOMPARE(card.writeBlock(QByteArray::fromHex(KeyText), 200, QByteArray::fromHex(Data)).outcome,
                 Card::Outcome::Done);
        QVERIFY(SaveCardFile(dir.filePath("swap.bin"), card).ok());
        QFile sector1(dir.filePath("sector1.mct"));
        QVERIFY(sector1.open(QIODevice::WriteOnly));
        sector1.write("+Sector: 1\n" + QByteArray(32, '0') + '\n' + QByteArray(32, '1') + '\n' + QByteArray(32, '2')
                      + "\nFFFFFFFFFFFFFF078069FFFFFFFFFFFF\n");
        sector1.close();
        QFile broken(dir.filePath("broken.mct"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("+Sector: 1\n0000\n");
        broken.close();

        QProcess process;
        QStringList arguments{"--com", QString::number(ComPort)};
        if (fieldEmpty)
            arguments << "--no-card";
        QVERIFY(!StartEmulatorProgram(process, arguments).isEmpty());
        QVERIFY(!link.open(ComPortDevice(ComPort)));
        if (!fieldEmpty)
            QVERIFY(
                JudgeWriteBlock(ExchangeOnLink(link, WriteBlockBody(AnyKey, 200, BlockOf(Data))), BlockOf(Data)).ok());
        process.write(QByteArray(line).replace("DIR", folder) + '\n');
        QByteArray err;
        const QByteArray expected = QByteArray(said).replace("DIR", folder);
        QTRY_VERIFY_WITH_TIMEOUT((err += process.readAllStandardError()).contains(expected), 10000);
        const auto id = JudgeCardId(ExchangeOnLink(link, CardIdBody()));
        const auto block = JudgeReadBlock(ExchangeOnLink(link, ReadBlockBody(AnyKey, 200)));
        if (uid.isEmpty() && fieldEmpty) {
            QVERIFY(!id.ok());
        } else {
            QCOMPARE(id.valueOr({}), uid.isEmpty() ? QByteArray("1A2B3C4D") : uid);
            QCOMPARE(block.valueOr({}), block200.isEmpty() ? Data : block200);
        }
        link.close();
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
    }

    // Measured from outside: an I60 round trip takes no less than both frames
    // on the line, 53 bytes of request and 39 of reply at 10 bits a byte.
    void roundTripTakesBothFramesOnTheLine()
    {
        QProcess process;
        QVERIFY(!StartEmulatorProgram(process, {"--baud", "115200", "--com", QString::number(ComPort)}).isEmpty());
        QVERIFY(!link.open(ComPortDevice(ComPort)));
        const QByteArray body = WriteBlockBody(AnyKey, 4, BlockOf(Data));
        QCOMPARE(body.size() + 4, 53);
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer timer;
            timer.start();
            const Reply reply = ExchangeOnLink(link, body);
            const auto took = std::chrono::nanoseconds(timer.nsecsElapsed());
            QCOMPARE(reply.rxCount, 39);
            QVERIFY2(took >= TimeOnLine(115200, 53 + 39), qPrintable(QString("%1 us").arg(took.count() / 1000)));
        }
        link.close();
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
    }

    // The module faults go with the other options: the reader's identity, an
    // empty field at the start, a card put in later. Each row's requests are
    // V, G, a write of block 4 and its read-back.
    void moduleFaultsCombine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("putCardIn");
        QTest::addColumn<int>("cardTimeMs");
        QTest::addColumn<QList<QByteArray>>("replies");
        const QByteArray version = "VReader v2.00 sim";
        const QByteArray uid = "1A2B3C4D";
        const QList<QByteArray> noCard{"G01", "I01", "H01"};
        QTest::newRow("--flaky-field 100 and --version-text")
            << QStringList{"--flaky-field", "100", "--seed", "1", "--version-text", "Reader v2.00 sim"} << false << 0
            << QList<QByteArray>{version} + noCard;
        QTest::newRow("--flaky-field 0 and --no-card") << QStringList{"--flaky-field", "0", "--no-card"} << false << 0
                                                       << QList<QByteArray>{"V" + QByteArray(DefaultVersion)} + noCard;
        QTest::newRow("--drop-write, --no-card and the card put in")
            << QStringList{"--drop-write", "4", "--no-card", "--version-text", "Reader v2.00 sim"} << true << 0
            << QList<QByteArray>{version, "G00" + uid, "I00" + Data, "H00" + QByteArray(32, '0')};
        QTest::newRow("--card-time, --drop-write and --version-text")
            << QStringList{"--card-time", "150", "--drop-write", "4", "--version-text", "Reader v2.00 sim"} << false
            << 150 << QList<QByteArray>{version, "G00" + uid, "I00" + Data, "H00" + QByteArray(32, '0')};
        QTest::newRow("--card-time and --no-card") << QStringList{"--card-time", "150", "--no-card"} << false << 150
                                                   << QList<QByteArray>{"V" + QByteArray(DefaultVersion)} + noCard;
    }
    void moduleFaultsCombine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, putCardIn);
        QFETCH(int, cardTimeMs);
        QFETCH(QList<QByteArray>, replies);
        QProcess process;
        QVERIFY(!StartEmulatorProgram(process, arguments + QStringList{"--com", QString::number(ComPort)}).isEmpty());
        QVERIFY(!link.open(ComPortDevice(ComPort)));
        if (putCardIn) {
            process.write("in\n");
            QTRY_VERIFY_WITH_TIMEOUT(cardInField(link), 10000);
        }
        const QList<QByteArray> bodies{VersionBody(), CardIdBody(), WriteBlockBody(AnyKey, 4, BlockOf(Data)),
                                       ReadBlockBody(AnyKey, 4)};
        for (int i = 0; i < bodies.size(); ++i) {
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(ExchangeOnLink(link, bodies[i]).text, ReplyFrame(replies[i]));
            if (i > 0)
                QVERIFY(timer.elapsed() >= cardTimeMs);
        }
        link.close();
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
    }

    // Without --seed the misses follow a seed from the clock, which the
    // program names on standard error; --seed with it repeats them.
    void flakyFieldSeedFromTheClockRepeats()
    {
        QList<QByteArray> runs; // one G after another: + found the card, - did not
        QString seed;
        for (int run = 0; run < 2; ++run) {
            QStringList arguments{"--flaky-field", "50", "--com", QString::number(ComPort)};
            if (run == 1)
                arguments << "--seed" << seed;
            QProcess process;
            QVERIFY(!StartEmulatorProgram(process, arguments).isEmpty());
            if (run == 0) {
                QString said;
                QTRY_VERIFY_WITH_TIMEOUT((said += QString::fromLocal8Bit(process.readAllStandardError()))
                                             .contains(QStringLiteral("from the clock")),
                                         10000);
                const QRegularExpressionMatch named
                    = QRegularExpression(QStringLiteral("seed (\\d+), from the clock; --seed \\1 repeats")).match(said);
                QVERIFY2(named.hasMatch(), qPrintable(said));
                seed = named.captured(1);
            }
            QVERIFY(!link.open(ComPortDevice(ComPort)));
            QByteArray found;
            for (int i = 0; i < 40; ++i)
                found += cardInField(link) ? '+' : '-';
            runs.append(found);
            link.close();
            process.terminate();
            QVERIFY(process.waitForFinished(10000));
            if (run == 1)
                QVERIFY(!process.readAllStandardError().contains("from the clock"));
        }
        QCOMPARE(runs[1], runs[0]);
        QVERIFY2(runs[0].contains('+') && runs[0].contains('-'), runs[0].constData());
    }

    void help()
    {
        QProcess process;
        process.start(QStringLiteral(KAVREL_SIM_PROGRAM), {"--help"});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        const QString text = QString::fromLocal8Bit(process.readAllStandardOutput());
        QVERIFY(text.startsWith("Usage: kavrel-m1-sim [options]"));
        QVERIFY(text.contains("--bad-checksum"));
        QVERIFY(text.contains("--com <n>"));
        QVERIFY(text.contains("--flaky-field <percent>") && text.contains("--drop-write <block>"));
        QVERIFY(text.contains(".mct") && text.contains(".eml"));
        QVERIFY(text.contains("Exit status:"));
        QVERIFY(text.contains(SettingsFilePath()));
        QVERIFY(text.trimmed().endsWith("See kavrel-m1-sim(1)."));
    }

    void version_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("long") << "--version";
        QTest::newRow("short") << "-v";
    }
    void version()
    {
        QFETCH(QString, option);
        QProcess process;
        process.start(QStringLiteral(KAVREL_SIM_PROGRAM), {option});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), QByteArray("kavrel-m1-sim ") + KavrelVersion + "\n");
        QVERIFY(process.readAllStandardError().isEmpty());
    }

    void unknownOptionGetsOneCleanLine()
    {
        QProcess process;
        process.start(QStringLiteral(KAVREL_SIM_PROGRAM), {"--frobnicate"});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 2);
        QCOMPARE(process.readAllStandardError(),
                 QByteArray("kavrel-m1-sim: Unknown option 'frobnicate'; see --help\n"));
        QVERIFY(process.readAllStandardOutput().isEmpty());
    }

    void refusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("mentions");
        const QString badLine = dir.filePath(QStringLiteral("bad.mct"));
        const QString withBlock0 = dir.filePath(QStringLiteral("block0.mct"));
        QTest::newRow("bad option") << QStringList{"--com", "0"} << 2 << "--com";
        QTest::newRow("flaky field over 100")
            << QStringList{"--flaky-field", "101"} << 2 << "--flaky-field takes a whole number from 0 to 100";
        QTest::newRow("seed past 32 bits")
            << QStringList{"--seed", "4294967296"} << 2 << "--seed takes a whole number from 0 to 4294967295";
        QTest::newRow("card time too long")
            << QStringList{"--card-time", "60001"} << 2 << "--card-time takes a whole number from 0 to 60000";
        QTest::newRow("block past the card")
            << QStringList{"--drop-write", "256"} << 2 << "--drop-write takes a whole number from 0 to 255";
        QTest::newRow("missing image") << QStringList{"--card", "/nonexistent/card.img"} << 1
                                       << "/nonexistent/card.img";
        QTest::newRow("dump with a bad line") << QStringList{"--card", badLine} << 1 << badLine + ":3:";
        QTest::newRow("--uid with a dump that holds block 0")
            << QStringList{"--card", withBlock0, "--uid", "CAFE0102"} << 1 << "--uid";
    }
    void refusesBadArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, mentions);
        QFile bad(dir.filePath(QStringLiteral("bad.mct")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("+Sector: 2\n00000000000000000000000000000000\n0000000000000000000000000000000G\n");
        bad.close();
        QFile withBlock0(dir.filePath(QStringLiteral("block0.mct")));
        QVERIFY(withBlock0.open(QIODevice::WriteOnly));
        const QByteArray unknownBlock = QByteArray(32, '-') + '\n';
        withBlock0.write("+Sector: 0\n0BADCAFE------------------------\n" + unknownBlock + unknownBlock + unknownBlock);
        withBlock0.close();
        QProcess process;
        process.start(QStringLiteral(KAVREL_SIM_PROGRAM), arguments);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), exitCode);
        const QString error = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(error.contains(mentions), qPrintable(error));
        QVERIFY(process.readAllStandardOutput().isEmpty());
    }
};

QTEST_GUILESS_MAIN(SimProgramTest)
#include "tst_sim_program.moc"
