#include "link/Frame.h"
#include "protocol/Commands.h"
#include "tests/support/KeyValues.h"
#include "tests/support/ReplyFixtures.h"

#include <QTest>

using kavrel::protocol::Reply;

namespace {

// The replies whose judges can refuse them.
enum class ReplyKind { SerialNumber, CardId, CardUid, ReadBlock, WriteBlock, WriteTrailer, ReadSector, ReadSectorRun };

// The judge's words on the reply; empty when it accepts it.
QString refusalText(ReplyKind kind, const Reply &reply, const QByteArray &sent = {}, const QString &subject = {})
{
    switch (kind) {
    case ReplyKind::SerialNumber:
        return JudgeSerialNumber(reply).message();
    case ReplyKind::CardId:
        return JudgeCardId(reply).message();
    case ReplyKind::CardUid:
        return JudgeCardUid(reply).message();
    case ReplyKind::ReadBlock:
        return JudgeReadBlock(reply, subject).message();
    case ReplyKind::WriteBlock:
        return JudgeWriteBlock(reply, BlockOf(sent), subject).message();
    case ReplyKind::WriteTrailer:
        return JudgeWriteTrailer(reply, TrailerOf("000000000000", sent), subject).message();
    case ReplyKind::ReadSector:
        return JudgeReadSector(reply, subject).message();
    case ReplyKind::ReadSectorRun:
        return JudgeReadSectorRun(reply, subject).message();
    }
    return {};
}

} // namespace

// A refused reply's cause in words: what the judge found beside what it wanted.
class TestRefusalText : public QObject {
    Q_OBJECT

private slots:
    void refusalsSayWhatCameAndWhatWasWanted_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QStringList>("parts");
        const QByteArray data = "00112233445566778899AABBCCDDEEFF";
        const QByteArray tail = "FF0780AAFFFFFFFFFFFF";

        QTest::newRow("serial number, length")
            << int(ReplyKind::SerialNumber) << replyWith("S1234") << QByteArray()
            << QStringList{"reply to S is 9 bytes long where it must be 13", "S1234"};
        QTest::newRow("card ID, status") << int(ReplyKind::CardId) << replyWith("G01" + QByteArray(8, '0'))
                                         << QByteArray() << QStringList{"The reader refused G with status 01."};
        QTest::newRow("read block, short refusal") << int(ReplyKind::ReadBlock) << replyWith("H02") << QByteArray()
                                                   << QStringList{"The reader refused H60 with status 02."};
        QTest::newRow("read block, short reply with status 00")
            << int(ReplyKind::ReadBlock) << replyWith("H00") << QByteArray()
            << QStringList{"reply to H60 is 7 bytes long where it must be 39"};
        QTest::newRow("read block, reply to another command")
            << int(ReplyKind::ReadBlock) << replyWith("S12345678") << QByteArray()
            << QStringList{"reply to H60 answers another command (S12345678", "out of step"};
        QTest::newRow("read block, length") << int(ReplyKind::ReadBlock) << replyWith("H00" + data.left(30))
                                            << QByteArray() << QStringList{"37 bytes long where it must be 39"};
        QTest::newRow("write block, echo")
            << int(ReplyKind::WriteBlock) << replyWith("I00" + data.left(31) + "0") << data
            << QStringList{"echoed " + data.left(31) + "0 where " + data + " was sent"};
        // Key B is a key: the tail's last twelve digits are masked.
        QTest::newRow("write trailer, echo of the tail")
            << int(ReplyKind::WriteTrailer) << replyWith("I00" + QByteArray(12, 'F') + tail.toLower()) << tail
            << QStringList{"echoed ff0780aa************ where FF0780AA************ was sent:"};
        QTest::newRow("write trailer, echo differs in key B")
            << int(ReplyKind::WriteTrailer) << replyWith("I00" + QByteArray(12, 'F') + "FF0780AA0123456789AB") << tail
            << QStringList{"echoed FF0780AA************ where FF0780AA************ was sent (they differ in key B)"};
        // A block reply may be a trailer's, with key B in it: its key places are masked.
        const QByteArray trailer = "000000000000FF0780AAC0C1C2C3C4C5";
        QTest::newRow("read block, length of a trailer's reply")
            << int(ReplyKind::ReadBlock) << replyWith("H00" + trailer.left(31)) << QByteArray()
            << QStringList{"38 bytes long where it must be 39: H00" + QByteArray(31, '*')};
        QTest::newRow("write block, a trailer's reply to another command")
            << int(ReplyKind::WriteBlock) << replyWith("H00" + trailer) << data
            << QStringList{"answers another command (H00************FF0780AA************"};
        QTest::newRow("read sector, length") << int(ReplyKind::ReadSector) << replyWith("N00" + data) << QByteArray()
                                             << QStringList{"where it must be 103 or 487"};
        QTest::newRow("sector run, length") << int(ReplyKind::ReadSectorRun) << replyWith("O00" + data) << QByteArray()
                                            << QStringList{"must be 7 plus a multiple of 96"};
        // What the reader sends reaches a terminal only with its control bytes escaped.
        QTest::newRow("card ID that is not hexadecimal")
            << int(ReplyKind::CardUid) << replyWith("G00\x1B[31mABC") << QByteArray()
            << QStringList{"The reply to G does not hold a card ID of 8 hexadecimal digits at positions 5-12: "
                           "G00\\x1B[31mABC"};
        QTest::newRow("serial number, length, control bytes") << int(ReplyKind::SerialNumber) << replyWith("S\x07\r\n")
                                                              << QByteArray() << QStringList{"S\\x07\\x0D\\x0A"};
        QTest::newRow("read block, status that is an escape sequence")
            << int(ReplyKind::ReadBlock) << replyWith("H\x1B[" + data) << QByteArray()
            << QStringList{"refused H60 with status \\x1B[."};
        QTest::newRow("write block, echo with control bytes")
            << int(ReplyKind::WriteBlock) << replyWith("I00\x1B[2J" + data.mid(4)) << data
            << QStringList{"echoed \\x1B[2J" + data.mid(4) + " where"};
    }

    void refusalsSayWhatCameAndWhatWasWanted()
    {
        QFETCH(int, kind);
        QFETCH(Reply, reply);
        QFETCH(QByteArray, sent);
        QFETCH(QStringList, parts);
        const QString text = refusalText(ReplyKind(kind), reply, sent);
        for (const QString &part : parts)
            QVERIFY2(text.contains(part), qPrintable(text));
        for (const QChar c : text)
            QVERIFY2(c.isPrint(), qPrintable(text.toUtf8().toHex(' ')));
        QVERIFY2(!text.contains("C0C1C2C3C4C5"), qPrintable(text));
        if (ReplyKind(kind) == ReplyKind::WriteTrailer)
            QVERIFY2(!text.contains(sent.right(12)) && !text.contains("0123456789AB"), qPrintable(text));
    }

    void subjectNamesWhatTheCommandWasFor()
    {
        QCOMPARE(refusalText(ReplyKind::ReadBlock, replyWith("H02"), {}, QStringLiteral("for block 8")),
                 QStringLiteral("The reader refused H60 for block 8 with status 02."));
        QCOMPARE(refusalText(ReplyKind::ReadBlock, failedExchange("H00"), {}, QStringLiteral("for block 8")),
                 QStringLiteral("No reply to H60 for block 8."));
    }

    // Nothing to say for an accepted reply.
    void acceptedRepliesHaveNoRefusal_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Reply>("reply");
        QTest::newRow("serial number accepted") << int(ReplyKind::SerialNumber) << replyWith("S12345678");
        QTest::newRow("read block accepted") << int(ReplyKind::ReadBlock) << replyWith("H00" + QByteArray(32, '0'));
    }

    void acceptedRepliesHaveNoRefusal()
    {
        QFETCH(int, kind);
        QFETCH(Reply, reply);
        QCOMPARE(refusalText(ReplyKind(kind), reply), QString());
    }
};

QTEST_GUILESS_MAIN(TestRefusalText)
#include "tst_refusal_text.moc"
