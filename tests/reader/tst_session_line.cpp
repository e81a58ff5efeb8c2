#include "link/Frame.h"
#include "protocol/Commands.h"
#include "reader/ReaderSession.h"
#include "tests/link/ScriptedPort.h"

#include <QTest>

#include <memory>

using kavrel::card::Block;
using kavrel::card::Key;
using kavrel::link::ByteBudget;
using kavrel::link::Cancellation;
using kavrel::link::OpenedPort;
using kavrel::link::ReaderLink;
using kavrel::link::ReplyFrame;
using kavrel::link::ShortTimeoutMs;
using kavrel::protocol::SerialReplyLength;
using kavrel::reader::ReaderSession;
using kavrel::result::FailureKind;

namespace {

// S's reply, STX to CR: every wait for it ends after its own budget.
const qint64 SerialBudget = ByteBudget(SerialReplyLength);

QByteArray withWrongChecksum(QByteArray frame)
{
    const qsizetype last = frame.size() - 2;
    frame[last] = frame[last] == '0' ? '1' : '0';
    return frame;
}

const QByteArray CardIdReply = ReplyFrame("G0012345678");
const QByteArray SerialReply = ReplyFrame("S12345678");

// Sends the command (by its letters, on block 4 or from sector 1) and gives
// its failure; empty when its reply was taken.
QString ask(ReaderSession &session, const QString &command)
{
    const Key key = *Key::FromHex("FFFFFFFFFFFF");
    if (command == "S")
        return session.serialNumber().message();
    if (command == "V")
        return session.version().message();
    if (command == "G")
        return session.cardId().message();
    if (command == "H60")
        return session.readBlock(key, 4).message();
    if (command == "I60")
        return session.writeBlock(key, 4, *Block::FromHex(QByteArray(32, '0'))).message();
    if (command == "N60")
        return session.readSector(key, 1).message();
    return session.readSectorRun(key, 1, 10).message();
}

} // namespace

// The session's waits on a scripted line: the S that brings the line in
// step, its waits for the next reply, and what its failures say.
class SessionLineTest : public QObject {
    Q_OBJECT

    FakeLine line;
    std::unique_ptr<ReaderLink> link;
    std::unique_ptr<ReaderSession> session;

private slots:
    void init()
    {
        line = FakeLine{};
        link = std::make_unique<ReaderLink>(
            [this](const QString &, const QString &, const Cancellation &) {
                return OpenedPort{std::make_unique<ScriptedPort>(line), {}};
            },
            [this] { return line.now; });
        QVERIFY(!link->open("/dev/fake"));
        session = std::make_unique<ReaderSession>(*link);
    }
    void cleanup()
    {
        session.reset();
        link.reset();
    }

    // A device that keeps talking ends each wait for S's reply: one that
    // floods once more bytes came than S's reply and the receive ring hold,
    // one that drips a byte every 150 ms at S's deadline.
    void everyWaitForSEndsOnATalkingLine_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::addColumn<bool>("drips");
        QTest::addColumn<QString>("said");
        const QString flooded = QStringLiteral("the line kept sending: %1 bytes").arg(SerialBudget + 1);
        const QString dripped = QStringLiteral("the reply did not end within 2702 ms of the request (the line kept "
                                               "sending slowly: ");
        for (const char *wait : {"synchronise", "next reply", "after a failure", "serial number"}) {
            QTest::addRow("%s, a flood", wait) << QString(wait) << false << flooded;
            QTest::addRow("%s, a drip", wait) << QString(wait) << true << dripped;
        }
    }
    void everyWaitForSEndsOnATalkingLine()
    {
        QFETCH(QString, wait);
        QFETCH(bool, drips);
        QFETCH(QString, said);
        const auto talk = [&](std::uint32_t from) {
            if (drips)
                line.trickle(from, QByteArray(100, 'x'), 150);
            else
                line.arrive(from, QByteArray(20000, 'x'));
        };
        if (wait == "synchronise") {
            talk(0);
            QVERIFY(!session->synchronise(ShortTimeoutMs).ok());
        } else if (wait == "next reply") {
            // Another command's reply, then the talk.
            line.arrive(0, CardIdReply);
            talk(1);
            QVERIFY(!session->synchronise(ShortTimeoutMs).ok());
        } else if (wait == "after a failure") {
            // G meets silence; asking it once more first sends S, which meets the talk.
            talk(1000);
            QVERIFY(!session->cardId().ok());
        } else {
            talk(0);
            QVERIFY(!session->serialNumber().ok());
        }
        QVERIFY(session->lost());
        const QString message = session->lost()->message;
        QVERIFY2(message.contains(said), qPrintable(message));
    }

    // A reply as late as the silence allows, or whose bytes come 200 ms
    // apart, ends before its command's deadline and is taken whole.
    void aSlowReplyWithinItsDeadlineIsTaken_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<uint>("firstByteAt");
        QTest::addColumn<uint>("gap");
        QTest::newRow("S, bytes 200 ms apart") << "S" << SerialReply << 200u << 200u;
        QTest::newRow("H60, after 300 ms") << "H60" << ReplyFrame("H00" + QByteArray(32, '0')) << 300u << 0u;
        QTest::newRow("N60 of 15 blocks, after 2000 ms")
            << "N60" << ReplyFrame("N00" + QByteArray(15 * 32, '0')) << 2000u << 0u;
        QTest::newRow("O60 of ten sectors, after 2000 ms, bytes 2 ms apart")
            << "O60" << ReplyFrame("O00" + QByteArray(30 * 32, '0')) << 2000u << 2u;
    }
    void aSlowReplyWithinItsDeadlineIsTaken()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, reply);
        QFETCH(uint, firstByteAt);
        QFETCH(uint, gap);
        line.trickle(firstByteAt, reply, gap);
        ReaderSession once(*link, ReaderSession::LineCare::AsIs);
        const QString failure = ask(once, command);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Each command's deadline, as the README lists them: a line that drips a
    // byte every 150 ms ends the exchange just past it.
    void aDripEndsEachCommandAtItsDeadline_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<uint>("deadline");
        QTest::newRow("S") << "S" << 2702u;
        QTest::newRow("V") << "V" << 2789u;
        QTest::newRow("G") << "G" << 2702u;
        QTest::newRow("H60") << "H60" << 2754u;
        QTest::newRow("I60") << "I60" << 2754u;
        QTest::newRow("N60") << "N60" << 2943u;
        QTest::newRow("O60") << "O60" << 4184u;
    }
    void aDripEndsEachCommandAtItsDeadline()
    {
        QFETCH(QString, command);
        QFETCH(uint, deadline);
        line.trickle(0, QByteArray(100, 'x'), 150);
        ReaderSession once(*link, ReaderSession::LineCare::AsIs);
        const QString failure = ask(once, command);
        QCOMPARE(line.now, std::uint32_t(deadline + 1));
        QVERIFY2(failure.contains(QStringLiteral("did not end within %1 ms of the request").arg(deadline)),
                 qPrintable(failure));
    }

    // A resynchronisation that gets frames but no sound reply to S says what
    // came, not that the line was silent.
    void aResynchronisationThatGivesUpSaysWhatCame_data()
    {
        QTest::addColumn<QByteArray>("replies");
        QTest::addColumn<QString>("said");
        const QByteArray badSerial = withWrongChecksum(SerialReply);
        QTest::newRow("one wrong checksum")
            << badSerial
            << "the reader stopped answering: 1 reply with a wrong checksum (noise on the line, or a wrong baud "
               "rate) came in answer to S, then the line stayed silent for more than 300 ms";
        QTest::newRow("three wrong checksums")
            << badSerial + badSerial + badSerial << "3 replies with a wrong checksum (noise on the line";
        QTest::newRow("replies to other commands") << CardIdReply + CardIdReply << "2 replies to other commands came";
        QTest::newRow("both") << badSerial + CardIdReply
                              << "1 reply with a wrong checksum (noise on the line, or a wrong baud rate) and 1 "
                                 "reply to other commands came";
        QTest::newRow("no end of them") << badSerial.repeated(70)
                                        << "it answered 65 times without a sound reply to S: 65 replies with a wrong "
                                           "checksum";
    }
    void aResynchronisationThatGivesUpSaysWhatCame()
    {
        QFETCH(QByteArray, replies);
        QFETCH(QString, said);
        line.arrive(0, replies);
        QVERIFY(!session->synchronise(ShortTimeoutMs).ok());
        QCOMPARE(session->lost()->kind, FailureKind::Lost);
        const QString message = session->lost()->message;
        QVERIFY2(message.contains(said), qPrintable(message));
        QVERIFY2(!message.contains("check that the reader is powered"), qPrintable(message));
    }

    // A trailer's block carries key B back; the failure of the exchange that
    // read it shows it masked.
    void aTrailersKeyBStaysOutOfTheFailures_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("said");
        const QByteArray trailerRead = ReplyFrame("H00000000000000FF0780AAC0C1C2C3C4C5");
        QTest::newRow("cut off") << trailerRead.left(36) << "was cut off: 36 bytes (<STX>H00" + QString(32, '*') + ")";
        QTest::newRow("a wrong checksum")
            << withWrongChecksum(trailerRead) << "has a wrong checksum: <STX>H00************FF0780AA************";
    }
    void aTrailersKeyBStaysOutOfTheFailures()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, said);
        ReaderSession once(*link, ReaderSession::LineCare::AsIs);
        line.arrive(0, reply);
        const QString message = once.readBlock(*Key::FromHex("FFFFFFFFFFFF"), 7).message();
        QVERIFY2(message.contains("H60 for block 7") && message.contains(said), qPrintable(message));
        QVERIFY2(!message.contains("C0C1C2C3C4C5"), qPrintable(message));
    }

    // A block reply of the right length and status whose data is not
    // hexadecimal is a failed read, asked for once: the reader answered it.
    // The same reply read as sent gives its digits as they came.
    void aBlockReplyThatIsNotHexadecimalIsAFailedRead_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("data");
        const QByteArray zeros(32, '0');
        QTest::newRow("H60") << "H60" << QByteArray(32, 'Z');
        QTest::newRow("N60") << "N60" << zeros + zeros + "0000000000000000000000000000000G";
        QTest::newRow("O60") << "O60" << zeros.repeated(4) + "../../" + zeros.left(26) + zeros;
    }
    void aBlockReplyThatIsNotHexadecimalIsAFailedRead()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, data);
        const Key key = *Key::FromHex("FFFFFFFFFFFF");
        const QByteArray reply = ReplyFrame(command.left(1).toLatin1() + "00" + data);
        line.arrive(0, reply);
        const auto [failure, asSent] = [&]() -> std::pair<kavrel::result::Failure, QByteArray> {
            if (command == "H60") {
                const auto read = session->readBlock(key, 4);
                line.arrive(line.now, reply);
                return {read.failure(), session->readBlockAsSent(key, 4).valueOr({})};
            }
            if (command == "N60") {
                const auto read = session->readSector(key, 1);
                line.arrive(line.now, reply);
                return {read.failure(), session->readSectorAsSent(key, 1).valueOr({}).join()};
            }
            const auto read = session->readSectorRun(key, 1, 2);
            line.arrive(line.now, reply);
            QByteArray digits;
            for (const QList<QByteArray> &sector : session->readSectorRunAsSent(key, 1, 2).valueOr({}))
                digits += sector.join();
            return {read.failure(), digits};
        }();
        QCOMPARE(failure.kind, FailureKind::Malformed);
        QVERIFY2(failure.message.contains("hexadecimal digits"), qPrintable(failure.message));
        QCOMPARE(line.writes.size(), 2);
        QVERIFY(!session->lost());
        QCOMPARE(asSent, data);
    }

    // Silence alone is still silence.
    void aSilentResynchronisationSaysSilence()
    {
        QVERIFY(!session->synchronise(ShortTimeoutMs).ok());
        const QString message = session->lost()->message;
        QVERIFY2(message.startsWith("the reader stopped answering: No reply to S: the line stayed silent for more "
                                    "than 300 ms"),
                 qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(SessionLineTest)
#include "tst_session_line.moc"
