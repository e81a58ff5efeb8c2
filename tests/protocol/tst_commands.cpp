#include "protocol/Commands.h"
#include "protocol/Fields.h"
#include "protocol/MaskedKeys.h"
#include "tests/support/ReplyFixtures.h"

#include <QTest>

using kavrel::card::Block;
using kavrel::card::Key;
using kavrel::card::Uid;
using kavrel::link::ReplyFrame;
using kavrel::protocol::AddressText;
using kavrel::protocol::CardIdBody;
using kavrel::protocol::MaskedKeys;
using kavrel::protocol::ReadBlockBody;
using kavrel::protocol::ReadSectorBody;
using kavrel::protocol::ReadSectorRunBody;
using kavrel::protocol::Reply;
using kavrel::protocol::SerialNumberBody;
using kavrel::protocol::VersionBody;
using kavrel::protocol::WriteBlockBody;
using kavrel::protocol::WriteTrailerBody;
using kavrel::result::FailureKind;
using kavrel::result::Result;

Q_DECLARE_METATYPE(Verdict)

namespace {

const Key AnyKey = *Key::FromHex("FFFFFFFFFFFF");
const QByteArray Tail = "AD8522DFCEBBCADDBACE";
const QByteArray Data = "00010203040506070809101112131415";

Block blockOf(const QByteArray &digits)
{
    return *Block::FromHex(digits);
}

// A trailer of key A FFFFFFFFFFFF and the tail.
Block trailerWith(const QByteArray &tail)
{
    return blockOf("FFFFFFFFFFFF" + tail);
}

} // namespace

class CommandsTest : public QObject {
    Q_OBJECT

private slots:
    void bodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("S") << SerialNumberBody() << QByteArray("S");
        QTest::newRow("V") << VersionBody() << QByteArray("V");
        QTest::newRow("G") << CardIdBody() << QByteArray("G");
        QTest::newRow("H60") << ReadBlockBody(AnyKey, 4) << QByteArray("H60FFFFFFFFFFFF04");
        QTest::newRow("I60 block write") << WriteBlockBody(AnyKey, 4, blockOf(Data))
                                         << QByteArray("I60FFFFFFFFFFFF04" + Data);
        QTest::newRow("I60 trailer write")
            << WriteTrailerBody(AnyKey, 7, trailerWith(Tail)) << QByteArray("I60FFFFFFFFFFFF07FFFFFFFFFFFF" + Tail);
        QTest::newRow("N60") << ReadSectorBody(AnyKey, 1) << QByteArray("N60FFFFFFFFFFFF01");
        QTest::newRow("O60") << ReadSectorRunBody(AnyKey, 1, 3) << QByteArray("O60FFFFFFFFFFFF0103");
        QTest::newRow("O60, ten sectors from 22")
            << ReadSectorRunBody(AnyKey, 22, 10) << QByteArray("O60FFFFFFFFFFFF160A");
        QTest::newRow("H60, block FF") << ReadBlockBody(AnyKey, 255) << QByteArray("H60FFFFFFFFFFFFFF");
        // Keys and data go in as upper-case digits, however they were made.
        QTest::newRow("key made from lower-case digits")
            << ReadBlockBody(*Key::FromHex("a0a1a2a3a4a5"), 4) << QByteArray("H60A0A1A2A3A4A504");
        QTest::newRow("N60, sector 39") << ReadSectorBody(AnyKey, 39) << QByteArray("N60FFFFFFFFFFFF27");
    }
    void bodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        QCOMPARE(body, expected);
    }

    // The judges that take a text out of the reply, in one table: the
    // verdict, and the text an accepted reply gives.
    void textJudges_data()
    {
        QTest::addColumn<char>("judge");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<Verdict>("refusal");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("S, 13 bytes") << 'S' << replyWith("S12345678") << Verdict() << QByteArray("12345678");
        QTest::newRow("S, 13 bytes of anything")
            << 'S' << replyWith("S#$%^&*()") << Verdict() << QByteArray("#$%^&*()");
        QTest::newRow("S, 12 bytes") << 'S' << replyWith("S1234567") << Verdict(FailureKind::Length) << QByteArray();
        QTest::newRow("S, 14 bytes") << 'S' << replyWith("S123456789") << Verdict(FailureKind::Length) << QByteArray();
        QTest::newRow("S, failed exchange")
            << 'S' << failedExchange("S12345678") << Verdict(FailureKind::Exchange) << QByteArray();
        QTest::newRow("V, 21 bytes") << 'V' << replyWith("VKAVREL-M1 V1.50 ") << Verdict()
                                     << QByteArray("KAVREL-M1 V1.50 ");
        QTest::newRow("V, longer") << 'V' << replyWith("V0123456789ABCDEFGHIJ") << Verdict()
                                   << QByteArray("0123456789ABCDEF");
        QTest::newRow("V, short, runs to the end")
            << 'V' << replyWith("V1.5") << Verdict() << QByteArray("1.5" + ReplyFrame("V1.5").right(3));
        QTest::newRow("V, failed exchange")
            << 'V' << failedExchange("V1.5") << Verdict(FailureKind::Exchange) << QByteArray();
        QTest::newRow("G, 15 bytes, status 00")
            << 'G' << replyWith("G00A1B2C3D4") << Verdict() << QByteArray("A1B2C3D4");
        QTest::newRow("G, not checked for hex")
            << 'G' << replyWith("G00zz..!!??") << Verdict() << QByteArray("zz..!!??");
        QTest::newRow("G, status 01") << 'G' << replyWith("G01A1B2C3D4") << Verdict(FailureKind::Status)
                                      << QByteArray();
        QTest::newRow("G, no card ID") << 'G' << replyWith("G00") << Verdict(FailureKind::Length) << QByteArray();
        QTest::newRow("G, 13 bytes") << 'G' << replyWith("G00A1B2C3") << Verdict(FailureKind::Length) << QByteArray();
        QTest::newRow("G, 16 bytes") << 'G' << replyWith("G00A1B2C3D4E") << Verdict(FailureKind::Length)
                                     << QByteArray();
        QTest::newRow("G, failed exchange")
            << 'G' << failedExchange("G00A1B2C3D4") << Verdict(FailureKind::Exchange) << QByteArray();
        QTest::newRow("H, 39 bytes, status 00") << 'H' << replyWith("H00" + Data) << Verdict() << Data;
        QTest::newRow("H, another command's letter at position 2")
            << 'H' << replyWith("G00" + Data) << Verdict(FailureKind::OutOfStep) << QByteArray();
        QTest::newRow("H, status 03") << 'H' << replyWith("H03" + Data) << Verdict(FailureKind::Status) << QByteArray();
        QTest::newRow("H, 38 bytes") << 'H' << replyWith("H00" + Data.left(31)) << Verdict(FailureKind::Length)
                                     << QByteArray();
        QTest::newRow("H, 40 bytes") << 'H' << replyWith("H00" + Data + "0") << Verdict(FailureKind::Length)
                                     << QByteArray();
        QTest::newRow("H, failed exchange")
            << 'H' << failedExchange("H00" + Data) << Verdict(FailureKind::Exchange) << QByteArray();
    }
    void textJudges()
    {
        QFETCH(char, judge);
        QFETCH(Reply, reply);
        QFETCH(Verdict, refusal);
        QFETCH(QByteArray, text);
        const Result<QByteArray> judged = judge == 'S' ? JudgeSerialNumber(reply)
            : judge == 'V'                             ? JudgeVersion(reply)
            : judge == 'G'                             ? JudgeCardId(reply)
                                                       : JudgeReadBlock(reply);
        QCOMPARE(VerdictOf(judged), refusal);
        QCOMPARE(judged.valueOr({}), text);
    }

    // A card ID names files, store rows and lines: only 8 hexadecimal
    // digits make a UID, any other ID is a malformed reply.
    void cardUid_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<Verdict>("refusal");
        QTest::addColumn<QByteArray>("uid");
        QTest::newRow("upper case") << replyWith("G00A1B2C3D4") << Verdict() << QByteArray("A1B2C3D4");
        QTest::newRow("lower case") << replyWith("G00a1b2c3d4") << Verdict() << QByteArray("A1B2C3D4");
        QTest::newRow("a path out of the folder")
            << replyWith("G00../../AB") << Verdict(FailureKind::Malformed) << QByteArray();
        QTest::newRow("a path into a folder")
            << replyWith("G001A2B/C4D") << Verdict(FailureKind::Malformed) << QByteArray();
        QTest::newRow("letters") << replyWith("G00ZZZZZZZZ") << Verdict(FailureKind::Malformed) << QByteArray();
        QTest::newRow("CSV and quotes") << replyWith("G001A,B\"C4D") << Verdict(FailureKind::Malformed) << QByteArray();
        QTest::newRow("escape sequence") << replyWith("G00\x1B[31mABC") << Verdict(FailureKind::Malformed)
                                         << QByteArray();
        QTest::newRow("status 01") << replyWith("G01ZZZZZZZZ") << Verdict(FailureKind::Status) << QByteArray();
        QTest::newRow("13 bytes") << replyWith("G00A1B2C3") << Verdict(FailureKind::Length) << QByteArray();
    }
    void cardUid()
    {
        QFETCH(Reply, reply);
        QFETCH(Verdict, refusal);
        QFETCH(QByteArray, uid);
        const Result<Uid> judged = JudgeCardUid(reply);
        QCOMPARE(VerdictOf(judged), refusal);
        QCOMPARE(judged.ok() ? judged.value().hex() : QByteArray(), uid);
    }

    void writeBlock_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<Verdict>("refusal");
        QByteArray oneOff = Data;
        oneOff[31] = '6';
        const QByteArray hexData = "0A0B0C0D0E0F0A0B0C0D0E0F0A0B0C0D";
        QTest::newRow("echo equal") << replyWith("I00" + Data) << Data << Verdict();
        QTest::newRow("echo differs in one character")
            << replyWith("I00" + oneOff) << Data << Verdict(FailureKind::Echo);
        QTest::newRow("echo in lower case")
            << replyWith("I00" + hexData.toLower()) << hexData << Verdict(FailureKind::Echo);
        QTest::newRow("status before echo") << replyWith("I04" + oneOff) << Data << Verdict(FailureKind::Status);
        QTest::newRow("38 bytes") << replyWith("I00" + Data.left(31)) << Data << Verdict(FailureKind::Length);
        QTest::newRow("failed exchange") << failedExchange("I00" + Data) << Data << Verdict(FailureKind::Exchange);
    }
    void writeBlock()
    {
        QFETCH(Reply, reply);
        QFETCH(QByteArray, sent);
        QFETCH(Verdict, refusal);
        QCOMPARE(VerdictOf(JudgeWriteBlock(reply, blockOf(sent))), refusal);
    }

    void writeTrailer_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<Verdict>("refusal");
        QTest::newRow("tail echoed, key A as zeros") << replyWith("I00000000000000" + Tail) << Verdict();
        QTest::newRow("positions 5-16 not looked at") << replyWith("I00zzzzzzzzzzzz" + Tail) << Verdict();
        QTest::newRow("tail in lower case")
            << replyWith("I00000000000000" + Tail.toLower()) << Verdict(FailureKind::Echo);
        QTest::newRow("other access bytes")
            << replyWith("I00000000000000FF078069FFFFFFFFFFFF") << Verdict(FailureKind::Echo);
        QTest::newRow("status 02") << replyWith("I02000000000000" + Tail) << Verdict(FailureKind::Status);
        QTest::newRow("40 bytes") << replyWith("I000000000000000" + Tail) << Verdict(FailureKind::Length);
        QTest::newRow("failed exchange") << failedExchange("I00000000000000" + Tail) << Verdict(FailureKind::Exchange);
    }
    void writeTrailer()
    {
        QFETCH(Reply, reply);
        QFETCH(Verdict, refusal);
        const auto judged = JudgeWriteTrailer(reply, trailerWith(Tail));
        QCOMPARE(VerdictOf(judged), refusal);
        if (refusal == Verdict())
            QCOMPARE(judged.valueOr({}), trailerWith(Tail));
    }

    void readSector_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<Verdict>("refusal");
        QTest::addColumn<int>("blockCount");
        QTest::newRow("103 bytes") << replyWith("N00" + blocks(3)) << Verdict() << 3;
        QTest::newRow("487 bytes") << replyWith("N00" + blocks(15)) << Verdict() << 15;
        QTest::newRow("103 bytes, status 03") << replyWith("N03" + blocks(3)) << Verdict(FailureKind::Status) << 0;
        QTest::newRow("487 bytes, status 01") << replyWith("N01" + blocks(15)) << Verdict(FailureKind::Status) << 0;
        QTest::newRow("102 bytes") << replyWith("N00" + blocks(3).left(95)) << Verdict(FailureKind::Length) << 0;
        QTest::newRow("104 bytes") << replyWith("N00" + blocks(3) + "0") << Verdict(FailureKind::Length) << 0;
        QTest::newRow("486 bytes") << replyWith("N00" + blocks(15).left(479)) << Verdict(FailureKind::Length) << 0;
        QTest::newRow("488 bytes") << replyWith("N00" + blocks(15) + "0") << Verdict(FailureKind::Length) << 0;
        QTest::newRow("failed exchange") << failedExchange("N00" + blocks(3)) << Verdict(FailureKind::Exchange) << 0;
    }
    void readSector()
    {
        QFETCH(Reply, reply);
        QFETCH(Verdict, refusal);
        QFETCH(int, blockCount);
        const auto judged = JudgeReadSector(reply);
        QCOMPARE(VerdictOf(judged), refusal);
        QCOMPARE(judged.valueOr({}).size(), blockCount);
        for (int i = 0; i < blockCount; ++i)
            QCOMPARE(judged.valueOr({})[i], block(i));
    }

    void readSectorRun_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<Verdict>("refusal");
        QTest::addColumn<int>("sectorCount");
        QTest::newRow("103 bytes") << replyWith("O00" + blocks(3)) << Verdict() << 1;
        QTest::newRow("199 bytes") << replyWith("O00" + blocks(6)) << Verdict() << 2;
        QTest::newRow("967 bytes") << replyWith("O00" + blocks(30)) << Verdict() << 10;
        QTest::newRow("7 bytes, status 00") << replyWith("O00") << Verdict(FailureKind::Length) << 0;
        QTest::newRow("55 bytes") << replyWith("O00" + blocks(3).left(48)) << Verdict(FailureKind::Length) << 0;
        QTest::newRow("102 bytes") << replyWith("O00" + blocks(3).left(95)) << Verdict(FailureKind::Length) << 0;
        QTest::newRow("104 bytes") << replyWith("O00" + blocks(3) + "0") << Verdict(FailureKind::Length) << 0;
        QTest::newRow("200 bytes") << replyWith("O00" + blocks(6) + "0") << Verdict(FailureKind::Length) << 0;
        QTest::newRow("199 bytes, status 05") << replyWith("O05" + blocks(6)) << Verdict(FailureKind::Status) << 0;
        QTest::newRow("failed exchange") << failedExchange("O00" + blocks(3)) << Verdict(FailureKind::Exchange) << 0;
    }
    void readSectorRun()
    {
        QFETCH(Reply, reply);
        QFETCH(Verdict, refusal);
        QFETCH(int, sectorCount);
        const auto judged = JudgeReadSectorRun(reply);
        QCOMPARE(VerdictOf(judged), refusal);
        QCOMPARE(judged.valueOr({}).size(), sectorCount);
        for (int i = 0; i < sectorCount; ++i)
            QCOMPARE(judged.valueOr({})[i], (QList<QByteArray>{block(3 * i), block(3 * i + 1), block(3 * i + 2)}));
    }

    // The judges that give block values: a reply of the right length and
    // status whose data is not 32 hexadecimal digits a block is malformed,
    // and says so with the reply, key places masked, control bytes escaped.
    void blockValueJudges_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<Verdict>("refusal");
        QTest::addColumn<QString>("message");
        const QByteArray letters(32, 'Z');
        QByteArray escaped = Data;
        escaped[14] = '\x1B';
        QTest::newRow("H, hexadecimal") << replyWith("H00" + Data) << Verdict() << QString();
        QTest::newRow("H, lower case") << replyWith("H00" + QByteArray("0a0b0c0d0e0f").repeated(2) + "0a0b0c0d")
                                       << Verdict() << QString();
        QTest::newRow("H, letters") << replyWith("H00" + letters) << Verdict(FailureKind::Malformed)
                                    << QString("The reply to H60 does not hold a block of 32 hexadecimal digits "
                                               "at positions 5-36: H00************ZZZZZZZZ************");
        QTest::newRow("H, a control byte") << replyWith("H00" + escaped) << Verdict(FailureKind::Malformed)
                                           << QString("H00************06\\x1B70809************");
        QTest::newRow("H, status before data") << replyWith("H01" + letters) << Verdict(FailureKind::Status)
                                               << QString("The reader refused H60 with status 01.");
        QTest::newRow("N, hexadecimal") << replyWith("N00" + Data + Data + Data) << Verdict() << QString();
        QTest::newRow("N, the last block")
            << replyWith("N00" + Data + Data + letters) << Verdict(FailureKind::Malformed)
            << QString::fromLatin1("The reply to N60 does not hold 3 blocks of 32 "
                                   "hexadecimal digits at positions 5-100: N00"
                                   + Data + Data + letters);
        QTest::newRow("N, fifteen blocks")
            << replyWith("N00" + Data.repeated(14) + letters) << Verdict(FailureKind::Malformed)
            << QString("does not hold 15 blocks of 32 hexadecimal digits at positions "
                       "5-484");
        QTest::newRow("O, hexadecimal") << replyWith("O00" + Data.repeated(6)) << Verdict() << QString();
        QTest::newRow("O, the second sector")
            << replyWith("O00" + Data.repeated(4) + letters + Data) << Verdict(FailureKind::Malformed)
            << QString("The reply to O60 does not hold 6 blocks of 32 hexadecimal digits at positions 5-196");
    }
    void blockValueJudges()
    {
        QFETCH(Reply, reply);
        QFETCH(Verdict, refusal);
        QFETCH(QString, message);
        // The verdict, the words and the blocks' digits.
        struct Judged {
            Verdict verdict;
            QString message;
            QByteArray digits;
        };
        const auto judged = [&]() -> Judged {
            switch (reply.text.at(1)) {
            case 'H': {
                const auto block = JudgeReadBlockValue(reply);
                return {VerdictOf(block), block.message(), block.ok() ? block.value().hex() : QByteArray()};
            }
            case 'N': {
                const auto blocks = JudgeReadSectorBlocks(reply);
                QByteArray digits;
                for (const Block &one : blocks.valueOr({}))
                    digits += one.hex();
                return {VerdictOf(blocks), blocks.message(), digits};
            }
            default: {
                const auto sectors = JudgeReadSectorRunBlocks(reply);
                QByteArray digits;
                for (const QList<Block> &sector : sectors.valueOr({}))
                    for (const Block &one : sector)
                        digits += one.hex();
                return {VerdictOf(sectors), sectors.message(), digits};
            }
            }
        }();
        QCOMPARE(judged.verdict, refusal);
        QVERIFY2(judged.message.contains(message), qPrintable(judged.message));
        // What the reader sent, as values.
        if (refusal == Verdict())
            QCOMPARE(judged.digits, reply.text.mid(4, reply.rxCount - 7).toUpper());
    }

    // A complete reply whose letter is another command's answers an earlier
    // request: every judge refuses it before looking at its length or status.
    void replyToAnotherCommandIsOutOfStep_data()
    {
        QTest::addColumn<char>("letter");
        QTest::addColumn<QByteArray>("rest");
        QTest::newRow("S answered by G") << 'S' << QByteArray("12345678");
        QTest::newRow("V answered by S") << 'V' << QByteArray("KAVREL-M1 V1.00 ");
        QTest::newRow("G answered by H") << 'G' << QByteArray("00A1B2C3D4");
        QTest::newRow("H answered by I") << 'H' << "00" + Data;
        QTest::newRow("I answered by H") << 'I' << "00" + Data;
        QTest::newRow("N answered by O") << 'N' << "00" + Data + Data + Data;
        QTest::newRow("O answered by N") << 'O' << "00" + Data + Data + Data;
    }
    void replyToAnotherCommandIsOutOfStep()
    {
        QFETCH(char, letter);
        QFETCH(QByteArray, rest);
        const QByteArray others = "SVGHINO";
        const char other = others.at((others.indexOf(letter) + 2) % others.size());
        const Reply own = replyWith(letter + rest);
        const Reply foreign = replyWith(other + rest);
        const auto judge = [&](const Reply &reply) {
            switch (letter) {
            case 'S':
                return VerdictOf(JudgeSerialNumber(reply));
            case 'V':
                return VerdictOf(JudgeVersion(reply));
            case 'G':
                return VerdictOf(JudgeCardId(reply));
            case 'H':
                return VerdictOf(JudgeReadBlock(reply));
            case 'I':
                return VerdictOf(JudgeWriteBlock(reply, blockOf(Data)));
            case 'N':
                return VerdictOf(JudgeReadSector(reply));
            default:
                return VerdictOf(JudgeReadSectorRun(reply));
            }
        };
        QCOMPARE(judge(own), Verdict());
        QCOMPARE(judge(foreign), Verdict(FailureKind::OutOfStep));
        QCOMPARE(VerdictOf(JudgeWriteTrailer(replyWith("H00" + AnyKey.hex() + Tail), trailerWith(Tail))),
                 Verdict(FailureKind::OutOfStep));
    }

    // The card reads key A back as zeros, and key B too where the new access
    // bits hide it from key A: neither counts against a trailer write.
    void trailerEchoIsJudgedOnWhatTheCardShows_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("echoed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("key B readable, echoed")
            << QByteArray("FF0780AAA0A1A2A3A4A5") << QByteArray("FF0780AAA0A1A2A3A4A5") << true;
        QTest::newRow("key B readable, zeros")
            << QByteArray("FF0780AAA0A1A2A3A4A5") << QByteArray("FF0780AA000000000000") << false;
        QTest::newRow("key B hidden, zeros")
            << QByteArray("7F0788AAA0A1A2A3A4A5") << QByteArray("7F0788AA000000000000") << true;
        QTest::newRow("key B hidden, access bytes differ")
            << QByteArray("7F0788AAA0A1A2A3A4A5") << QByteArray("FF0780AA000000000000") << false;
        QTest::newRow("general-purpose byte differs")
            << QByteArray("7F078869A0A1A2A3A4A5") << QByteArray("7F0788AA000000000000") << false;
    }
    void trailerEchoIsJudgedOnWhatTheCardShows()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, echoed);
        QFETCH(bool, accepted);
        QCOMPARE(JudgeWriteTrailer(replyWith("I00" + QByteArray(12, '0') + echoed), trailerWith(sent)).ok(), accepted);
    }

    // A frame in a message: the key places of a block reply are masked,
    // since it may be a trailer's; no other frame carries a key.
    void framesInMessagesHideKeys_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("shown");
        const QByteArray trailer = "000000000000FF0780AAC0C1C2C3C4C5";
        const QByteArray masked = "************FF0780AA************";
        const auto checksumOf = [](const QByteArray &frame) { return frame.right(3); };
        const QByteArray read = ReplyFrame("H00" + trailer);
        QTest::newRow("a trailer read") << read << "\x02H00" + masked + checksumOf(read);
        const QByteArray refused = ReplyFrame("I02" + trailer);
        QTest::newRow("a trailer write refused") << refused << "\x02I02" + masked + checksumOf(refused);
        QByteArray badChecksum = ReplyFrame("I00" + trailer);
        badChecksum[badChecksum.size() - 2] = 'X';
        QTest::newRow("a trailer echo with a wrong checksum")
            << badChecksum << "\x02I00" + masked + checksumOf(badChecksum);
        QTest::newRow("a block reply cut off") << "\x02H00" + trailer.left(26) << "\x02H00" + QByteArray(26, '*');
        const QByteArray longer = ReplyFrame("H00" + trailer + "00");
        QTest::newRow("a block reply too long") << longer << "\x02H00" + QByteArray(34, '*') + checksumOf(longer);
        QTest::newRow("a short refusal") << ReplyFrame("I02") << ReplyFrame("I02");
        QTest::newRow("a serial number") << ReplyFrame("S12345678") << ReplyFrame("S12345678");
        const QByteArray sector = ReplyFrame("N00" + trailer.repeated(3));
        QTest::newRow("a sector's data blocks") << sector << sector;
        QTest::newRow("stray bytes") << QByteArray("H00C0C1C2C3C4C5") << QByteArray("H00C0C1C2C3C4C5");
    }
    void framesInMessagesHideKeys()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, shown);
        QCOMPARE(MaskedKeys(frame), shown);
    }

    void addressText_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("0") << 0 << QByteArray("00");
        QTest::newRow("10") << 10 << QByteArray("0A");
        QTest::newRow("39") << 39 << QByteArray("27");
        QTest::newRow("127") << 127 << QByteArray("7F");
        QTest::newRow("255") << 255 << QByteArray("FF");
    }
    void addressText()
    {
        QFETCH(int, number);
        QFETCH(QByteArray, text);
        QCOMPARE(AddressText(number), text);
    }
};

QTEST_APPLESS_MAIN(CommandsTest)
#include "tst_commands.moc"
