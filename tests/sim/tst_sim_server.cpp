#include "config/ComPorts.h"
#include "config/Settings.h"
#include "link/Frame.h"
#include "link/ReaderLink.h"
#include "protocol/Commands.h"
#include "sim/EmulatorServer.h"
#include "tests/support/KeyValues.h"
#include "tests/support/LinkExchange.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>

#include <memory>

using kavrel::card::Key;
using kavrel::config::ComPortDevice;
using kavrel::config::RemovePortPathSetting;
using kavrel::config::SetPortPathSetting;
using kavrel::link::CR;
using kavrel::link::LineChunk;
using kavrel::link::ReaderLink;
using kavrel::link::ReplyFrame;
using kavrel::link::SOH;
using kavrel::protocol::CardIdBody;
using kavrel::protocol::ReadBlockBody;
using kavrel::protocol::ReadSectorBody;
using kavrel::protocol::ReadSectorRunBody;
using kavrel::protocol::Reply;
using kavrel::protocol::SerialNumberBody;
using kavrel::protocol::VersionBody;
using kavrel::protocol::WriteBlockBody;
using kavrel::protocol::WriteTrailerBody;
using kavrel::result::FailureKind;
using kavrel::sim::Card;
using kavrel::sim::DefaultSerialNumber;
using kavrel::sim::DefaultUid;
using kavrel::sim::DefaultVersion;
using kavrel::sim::EmulatorOptions;
using kavrel::sim::EmulatorServer;
using kavrel::sim::ReplyFaults;
using kavrel::sim::TimeOnLine;

// Lets QTest carry ReplyFaults in a data column.
Q_DECLARE_METATYPE(ReplyFaults)

namespace {

constexpr int ComPort = 1;
const QByteArray KeyText = "FFFFFFFFFFFF";
const Key AnyKey = KeyOf(KeyText);
const QByteArray Data = "00112233445566778899AABBCCDDEEFF";
// Access bytes AD 85 22: their two copies disagree, so a card locks the sector.
const QByteArray InconsistentTail = "AD8522DFCEBBCADDBACE";
const QByteArray UidHex = DefaultUid.toHex().toUpper();

// Raw bytes on the open port, for what the exchange hides (echo, noise).
void writeRaw(ReaderLink &link, const QByteArray &bytes)
{
    link.port()->write(bytes.constData(), int(bytes.size()));
}

// count bytes from the line; fewer when it stays silent for two seconds.
QByteArray readRaw(ReaderLink &link, int count)
{
    QByteArray bytes;
    QElapsedTimer silence;
    silence.start();
    while (bytes.size() < count && silence.elapsed() < 2000) {
        const LineChunk chunk = link.port()->read();
        if (!chunk.data.isEmpty()) {
            bytes += chunk.data;
            silence.restart();
        }
    }
    return bytes;
}

QByteArray zeros(int blocks)
{
    return QByteArray(32 * blocks, '0');
}

} // namespace

// The emulator on a pseudo-terminal, driven through the program's own link:
// the link opens the device COM 1 stands for in the settings file and talks to it.
class SimServerTest : public QObject {
    Q_OBJECT

    ReaderLink link;
    std::unique_ptr<EmulatorServer> server;

    void serve(EmulatorOptions options = {})
    {
        // The order matters: the old link is closed before its terminal goes away, the new server
        // has to run before it has a path, and the setting has to hold that path before
        // ComPortDevice() looks the port up.
        link.close();
        server = std::make_unique<EmulatorServer>(std::move(options));
        QVERIFY(server->start());
        QVERIFY(!server->slavePath().isEmpty());
        QVERIFY(SetPortPathSetting(ComPort, server->slavePath()));
        QVERIFY(!link.open(ComPortDevice(ComPort)));
    }

private slots:
    void init() { serve(); }
    void cleanup()
    {
        link.close();
        server.reset();
        QVERIFY(RemovePortPathSetting(ComPort));
    }

    void repliesByteExact_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("longCommand");
        QTest::addColumn<QByteArray>("replyBody");
        QTest::newRow("S") << QByteArray("S") << false << "S" + QByteArray(DefaultSerialNumber);
        QTest::newRow("V") << QByteArray("V") << false << "V" + QByteArray(DefaultVersion);
        QTest::newRow("G") << QByteArray("G") << false << "G00" + UidHex;
        QTest::newRow("H60") << "H60" + KeyText + "04" << false << "H00" + zeros(1);
        QTest::newRow("I60") << "I60" + KeyText + "04" + Data << false << "I00" + Data;
        QTest::newRow("N60, 3 blocks") << "N60" + KeyText + "01" << true << "N00" + zeros(3);
        QTest::newRow("N60, 15 blocks") << "N60" + KeyText + "27" << true << "N00" + zeros(15);
        QTest::newRow("O60, 10 sectors") << "O60" + KeyText + "010A" << true << "O00" + zeros(30);
        QTest::newRow("refused") << QByteArray("H60A0A1A2A3A4A504") << false << QByteArray("H02");
    }
    void repliesByteExact()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, longCommand);
        QFETCH(QByteArray, replyBody);
        const Reply reply = ExchangeOnLink(link, body, longCommand);
        QVERIFY(reply.exchanged);
        QCOMPARE(reply.text, ReplyFrame(replyBody));
        QCOMPARE(reply.rxCount, int(replyBody.size()) + 4);
    }

    void judgesAcceptEveryReply()
    {
        QCOMPARE(JudgeSerialNumber(ExchangeOnLink(link, SerialNumberBody())).valueOr({}),
                 QByteArray(DefaultSerialNumber));
        QCOMPARE(JudgeVersion(ExchangeOnLink(link, VersionBody())).valueOr({}), QByteArray(DefaultVersion));
        QCOMPARE(JudgeCardId(ExchangeOnLink(link, CardIdBody())).valueOr({}), UidHex);
        QVERIFY(JudgeWriteBlock(ExchangeOnLink(link, WriteBlockBody(AnyKey, 130, BlockOf(Data))), BlockOf(Data)).ok());
        QCOMPARE(JudgeReadBlock(ExchangeOnLink(link, ReadBlockBody(AnyKey, 130))).valueOr({}), Data);
        const auto sector = JudgeReadSector(ExchangeOnLink(link, ReadSectorBody(AnyKey, 32), true));
        QVERIFY(sector.ok());
        QCOMPARE(sector.valueOr({}).size(), 15);
        QCOMPARE(sector.valueOr({})[2], Data);
        const auto run = JudgeReadSectorRun(ExchangeOnLink(link, ReadSectorRunBody(AnyKey, 22, 10), true));
        QVERIFY(run.ok());
        QCOMPARE(run.valueOr({}).size(), 10);
        QVERIFY(
            JudgeWriteTrailer(
                ExchangeOnLink(link, WriteTrailerBody(AnyKey, 7, TrailerOf("A0A1A2A3A4A5", "FF078069FFFFFFFFFFFF"))),
                TrailerOf("A0A1A2A3A4A5", "FF078069FFFFFFFFFFFF"))
                .ok());
        QCOMPARE(server->block(7), QByteArray::fromHex("A0A1A2A3A4A5FF078069FFFFFFFFFFFF"));
    }

    void wrongKeyThenNewKey()
    {
        // A refusal is 7 bytes long, so the judge stops at the length.
        QVERIFY(JudgeReadBlock(ExchangeOnLink(link, ReadBlockBody(KeyOf("A0A1A2A3A4A5"), 4)))
                    .failedWith(FailureKind::Length));
        QVERIFY(
            JudgeWriteTrailer(
                ExchangeOnLink(link, WriteTrailerBody(AnyKey, 7, TrailerOf("A0A1A2A3A4A5", "FF078069FFFFFFFFFFFF"))),
                TrailerOf("A0A1A2A3A4A5", "FF078069FFFFFFFFFFFF"))
                .ok());
        QCOMPARE(ExchangeOnLink(link, ReadBlockBody(AnyKey, 4)).text, ReplyFrame("H02"));
        QVERIFY(JudgeReadBlock(ExchangeOnLink(link, ReadBlockBody(KeyOf("A0A1A2A3A4A5"), 4))).ok());
    }

    void inconsistentTailLocksTheSector()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^sector 1: .*inconsistent")));
        // The key write is accepted: the tail comes back as written.
        const Reply written = ExchangeOnLink(link, WriteTrailerBody(AnyKey, 7, TrailerOf(KeyText, InconsistentTail)));
        QVERIFY(JudgeWriteTrailer(written, TrailerOf(KeyText, InconsistentTail)).ok());
        QCOMPARE(written.text, ReplyFrame("I00000000000000" + InconsistentTail));
        QCOMPARE(ExchangeOnLink(link, ReadBlockBody(AnyKey, 4)).text, ReplyFrame("H04"));
        QVERIFY(JudgeReadBlock(ExchangeOnLink(link, ReadBlockBody(AnyKey, 8))).ok());
    }

    void cardInAndOut()
    {
        server->setCardPresent(false);
        QVERIFY(!server->cardPresent());
        QCOMPARE(ExchangeOnLink(link, CardIdBody()).text, ReplyFrame("G01"));
        QVERIFY(JudgeCardId(ExchangeOnLink(link, CardIdBody())).failedWith(FailureKind::Length));
        QVERIFY(JudgeSerialNumber(ExchangeOnLink(link, SerialNumberBody())).ok());
        server->setCardPresent(true);
        QVERIFY(JudgeCardId(ExchangeOnLink(link, CardIdBody())).ok());
    }

    void faults_data()
    {
        QTest::addColumn<ReplyFaults>("faults");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("longCommand");
        QTest::addColumn<bool>("exchanged");
        QTest::addColumn<int>("rxCount");
        QTest::addColumn<int>("atLeastMs");
        const QByteArray g = CardIdBody();
        QTest::newRow("delay past the short time-out")
            << ReplyFaults{.delayMs = 400} << g << false << false << 0 << 300;
        QTest::newRow("delay within the long time-out")
            << ReplyFaults{.delayMs = 400} << "N60" + KeyText + "01" << true << true << 103 << 400;
        QTest::newRow("gap between bytes") << ReplyFaults{.gapMs = 25} << g << false << true << 15 << 14 * 25;
        QTest::newRow("echo") << ReplyFaults{.echo = true} << g << false << true << 15 << 0;
        QTest::newRow("noise") << ReplyFaults{.noiseBytes = 20} << g << false << true << 15 << 0;
        QTest::newRow("bad checksum") << ReplyFaults{.badChecksum = true} << g << false << false << 15 << 0;
        QTest::newRow("no reply") << ReplyFaults{.noReply = true} << g << false << false << 0 << 300;
        QTest::newRow("status") << ReplyFaults{.status = "7F"} << g << false << true << 15 << 0;
    }
    void faults()
    {
        QFETCH(ReplyFaults, faults);
        QFETCH(QByteArray, body);
        QFETCH(bool, longCommand);
        QFETCH(bool, exchanged);
        QFETCH(int, rxCount);
        QFETCH(int, atLeastMs);
        server->setFaults(faults);
        QCOMPARE(server->faults(), faults);
        QElapsedTimer timer;
        timer.start();
        const Reply reply = ExchangeOnLink(link, body, longCommand);
        QVERIFY(timer.elapsed() >= atLeastMs);
        QCOMPARE(reply.exchanged, exchanged);
        QCOMPARE(reply.rxCount, rxCount);
        if (!faults.status.isEmpty())
            QVERIFY(JudgeCardId(reply).failedWith(FailureKind::Status));
    }

    void faultsOnTheWire_data()
    {
        QTest::addColumn<ReplyFaults>("faults");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray request = "\x01"
                                   "G46\r";
        const QByteArray reply = ReplyFrame("G00" + UidHex);
        QTest::newRow("echo") << ReplyFaults{.echo = true} << request + reply;
        QTest::newRow("noise") << ReplyFaults{.noiseBytes = 4} << QByteArray("\x00\xFF\r\x55", 4) + reply;
        QTest::newRow("status") << ReplyFaults{.status = "7F"} << ReplyFrame("G7F" + UidHex);
    }
    void faultsOnTheWire()
    {
        QFETCH(ReplyFaults, faults);
        QFETCH(QByteArray, bytes);
        server->setFaults(faults);
        writeRaw(link,
                 "\x01"
                 "G46\r");
        QCOMPARE(readRaw(link, int(bytes.size())), bytes);
    }

    void noReplyCarriesNothingOut()
    {
        server->setFaults(ReplyFaults{.noReply = true});
        QVERIFY(!ExchangeOnLink(link, WriteBlockBody(AnyKey, 4, BlockOf(Data))).exchanged);
        server->setFaults({});
        const Reply read = ExchangeOnLink(link, ReadBlockBody(AnyKey, 4));
        QVERIFY(JudgeReadBlock(read).ok());
        QCOMPARE(read.text, ReplyFrame("H00" + zeros(1)));
        QCOMPARE(server->block(4), QByteArray(16, '\0'));
    }

    // From outside, a round trip takes at least the time both frames spend on
    // the line: the reader takes the request up once its last byte is through,
    // and the reply's bytes come at the line speed.
    void pacedAtLineSpeed_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("longCommand");
        QTest::addColumn<int>("replyBytes");
        // Request frames of 53 and 21 bytes.
        const QByteArray write = "I60" + KeyText + "04" + Data;
        QTest::newRow("I60 at 115200") << 115200 << write << false << 39;
        QTest::newRow("I60 at 9600") << 9600 << write << false << 39;
        QTest::newRow("N60 at 9600") << 9600 << "N60" + KeyText + "01" << true << 103;
    }
    void pacedAtLineSpeed()
    {
        QFETCH(int, baud);
        QFETCH(QByteArray, body);
        QFETCH(bool, longCommand);
        QFETCH(int, replyBytes);
        const int requestBytes = int(body.size()) + 4; // SOH, body, checksum, CR
        EmulatorOptions options;
        options.baud = baud;
        serve(std::move(options));
        QElapsedTimer timer;
        timer.start();
        const Reply reply = ExchangeOnLink(link, body, longCommand);
        const auto took = std::chrono::nanoseconds(timer.nsecsElapsed());
        QVERIFY(reply.exchanged);
        QCOMPARE(reply.rxCount, replyBytes);
        QVERIFY2(took >= TimeOnLine(baud, requestBytes + replyBytes),
                 qPrintable(QString("%1 us").arg(took.count() / 1000)));
    }

    // The in-process options carry the module faults: the same seed, the same
    // misses; a dropped write is confirmed as a real one and not kept.
    void flakyFieldRepeatsWithItsSeed()
    {
        QList<QByteArray> runs; // a G after another: + found the card, - did not
        for (int run = 0; run < 2; ++run) {
            EmulatorOptions options;
            options.module.flakyFieldPercent = 50;
            options.module.seed = 2024;
            serve(std::move(options));
            QByteArray found;
            for (int i = 0; i < 40; ++i) {
                const QByteArray status = ExchangeOnLink(link, CardIdBody()).text.mid(2, 2);
                QVERIFY2(status == "00" || status == "01", status.constData());
                found += status == "00" ? '+' : '-';
            }
            runs.append(found);
        }
        QCOMPARE(runs[1], runs[0]);
        QVERIFY2(runs[0].contains('+') && runs[0].contains('-'), runs[0].constData());
    }

    void droppedWriteIsConfirmedButNotKept()
    {
        const QByteArray old = "0F0E0D0C0B0A09080706050403020100";
        Card card(DefaultUid);
        QCOMPARE(card.writeBlock(QByteArray::fromHex(KeyText), 4, QByteArray::fromHex(old)).outcome,
                 Card::Outcome::Done);
        EmulatorOptions options;
        options.card = card;
        options.module.droppedWriteBlocks = {4};
        serve(std::move(options));
        const Reply written = ExchangeOnLink(link, WriteBlockBody(AnyKey, 4, BlockOf(Data)));
        QCOMPARE(written.text, ReplyFrame("I00" + Data));
        QVERIFY(JudgeWriteBlock(written, BlockOf(Data)).ok());
        QCOMPARE(server->block(4), QByteArray::fromHex(old));
        QCOMPARE(JudgeReadBlock(ExchangeOnLink(link, ReadBlockBody(AnyKey, 4))).valueOr({}), old);
        // Another block takes its write.
        QVERIFY(JudgeWriteBlock(ExchangeOnLink(link, WriteBlockBody(AnyKey, 5, BlockOf(Data))), BlockOf(Data)).ok());
        QCOMPARE(JudgeReadBlock(ExchangeOnLink(link, ReadBlockBody(AnyKey, 5))).valueOr({}), Data);
    }

    void cardCommandsTakeTheCardTime()
    {
        EmulatorOptions options;
        options.module.cardTimeMs = 200;
        serve(std::move(options));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(JudgeCardId(ExchangeOnLink(link, CardIdBody())).ok());
        QVERIFY(timer.elapsed() >= 200);
        timer.start();
        QVERIFY(JudgeReadBlock(ExchangeOnLink(link, ReadBlockBody(AnyKey, 4))).ok());
        QVERIFY(timer.elapsed() >= 200);
    }

    void badInputNeverStalls_data()
    {
        QTest::addColumn<QByteArray>("junk");
        QTest::newRow("garbage") << QByteArray("\x02\xFF\x00zz\r\r\x80", 8);
        QTest::newRow("partial frame") << QByteArray("\x01H60FFFF");
        QTest::newRow("wrong checksum") << QByteArray("\x01S53\r");
        QTest::newRow("lower-case checksum") << QByteArray("\x01H60FFFFFFFFFFFF044b\r");
        QTest::newRow("oversized frame") << SOH + QByteArray(2000, 'H') + CR;
        QTest::newRow("frame that never ends") << SOH + QByteArray(20000, 'A');
    }
    void badInputNeverStalls()
    {
        QFETCH(QByteArray, junk);
        writeRaw(link, junk);
        // Nothing answers the junk: the first bytes back answer the G after it.
        writeRaw(link,
                 "\x01"
                 "G46\r");
        const QByteArray reply = ReplyFrame("G00" + UidHex);
        QCOMPARE(readRaw(link, int(reply.size())), reply);
        QVERIFY(JudgeSerialNumber(ExchangeOnLink(link, SerialNumberBody())).ok());
    }

    void logShowsFramesBothWays()
    {
        // Filled on the serving thread, read once stop() has joined it.
        QStringList lines;
        EmulatorOptions options;
        options.frameLog = [&](const QString &line) { lines.append(line); };
        serve(std::move(options));
        writeRaw(link, "\x01S53\r");
        QVERIFY(ExchangeOnLink(link, SerialNumberBody()).exchanged);
        server->stop();
        // Two requests in and one reply out: the request with the wrong checksum is logged but
        // gets no answer. S is 53 and SOH is 01, so the right one is 53 ^ 01 = 52.
        QCOMPARE(lines.size(), 3);
        const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d "));
        for (const QString &line : lines)
            QVERIFY2(time.match(line).hasMatch(), qPrintable(line));
        QVERIFY(lines[0].contains(QStringLiteral("in  01 53 35 33 0D  <SOH>S53<CR>  (checksum wrong")));
        QVERIFY(lines[1].endsWith(QStringLiteral("in  01 53 35 32 0D  <SOH>S52<CR>")));
        QVERIFY(lines[2].contains(QStringLiteral("out 02 53 4D 31")));
        // 2C is the checksum for this serial number; another DefaultSerialNumber would as a rule
        // need another value here.
        QVERIFY(lines[2].endsWith(QStringLiteral("<STX>S") + DefaultSerialNumber + QStringLiteral("2C<CR>")));
    }

    void stopCutsAReplyShort()
    {
        QSemaphore received;
        EmulatorOptions options;
        // A minute, far more than the 30 seconds allowed below, so the test passes only if stop()
        // breaks off the wait.
        options.faults.delayMs = 60000;
        options.frameLog = [&](const QString &line) {
            if (line.contains(QStringLiteral(" in ")))
                received.release();
        };
        serve(std::move(options));
        writeRaw(link, "\x01S52\r");
        // Waits until the server has logged the request, so that stop() comes while a reply is due
        // and not before the server has seen anything.
        QVERIFY(received.tryAcquire(1, 10000));
        QElapsedTimer timer;
        timer.start();
        server->stop();
        QVERIFY(timer.elapsed() < 30000);
        QVERIFY(server->slavePath().isEmpty());
        // The card outlives the pseudo-terminal, and a new one can be opened.
        QVERIFY(server->start());
        QVERIFY(!server->slavePath().isEmpty());
        QVERIFY(!server->start());
        // Ends the serving thread before received, which the frame log refers to, goes out of
        // scope.
        server->stop();
    }
};

QTEST_GUILESS_MAIN(SimServerTest)
#include "tst_sim_server.moc"
