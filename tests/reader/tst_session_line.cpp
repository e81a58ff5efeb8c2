#include "link/Frame.h"
#include "protocol/Commands.h"
#include "reader/ReaderSession.h"
#include "tests/link/ScriptedPort.h"

#include <QTest>

#include <memory>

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

    // A device that keeps talking ends each wait for S's reply once more bytes
    // came than S's reply and the receive ring hold.
    void everyWaitForSHasItsBudget_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::newRow("the S that brings the line in step") << "synchronise";
        QTest::newRow("the next reply after a reply to another command") << "next reply";
        QTest::newRow("the S after a failed read") << "after a failure";
        QTest::newRow("the serial number asked for") << "serial number";
    }
    void everyWaitForSHasItsBudget()
    {
        QFETCH(QString, wait);
        const QByteArray flood(20000, 'x');
        QString said;
        if (wait == "synchronise") {
            line.arrive(0, flood);
            QVERIFY(!session->synchronise(ShortTimeoutMs));
            said = session->lost()->message;
        } else if (wait == "next reply") {
            line.arrive(0, CardIdReply + flood);
            QVERIFY(!session->synchronise(ShortTimeoutMs));
            said = session->lost()->message;
        } else if (wait == "after a failure") {
            // G meets silence; asking it once more first sends S, which meets the flood.
            line.arrive(1000, flood);
            QVERIFY(!session->cardId().ok());
            QVERIFY(session->lost());
            said = session->lost()->message;
        } else {
            line.arrive(0, flood);
            said = session->serialNumber().message();
        }
        QVERIFY2(said.contains(QStringLiteral("the line kept sending: %1 bytes").arg(SerialBudget + 1)),
                 qPrintable(said));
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
        QVERIFY(!session->synchronise(ShortTimeoutMs));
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

    // Silence alone is still silence.
    void aSilentResynchronisationSaysSilence()
    {
        QVERIFY(!session->synchronise(ShortTimeoutMs));
        const QString message = session->lost()->message;
        QVERIFY2(message.startsWith("the reader stopped answering: No reply to S: the line stayed silent for more "
                                    "than 300 ms"),
                 qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(SessionLineTest)
#include "tst_session_line.moc"
