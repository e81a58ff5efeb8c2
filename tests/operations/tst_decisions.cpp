#include "protocol/Commands.h"
#include "tests/support/KeyValues.h"
#include "tests/support/ReplyFixtures.h"
#include "ui/operations/CardDecisions.h"
#include "ui/operations/LinkDecisions.h"
#include "ui/operations/SectorDecisions.h"

#include <QTest>

using kavrel::link::ReplyFrame;
using kavrel::operations::CardIdOutcome;
using kavrel::operations::CheckWriteBlockFields;
using kavrel::operations::CheckWriteKeyFields;
using kavrel::operations::LinkPortLine;
using kavrel::operations::OperationResult;
using kavrel::operations::ReadBlockOutcome;
using kavrel::operations::ReadSectorOutcome;
using kavrel::operations::SectorRunOutcome;
using kavrel::operations::SectorRunSupported;
using kavrel::operations::SerialNumberLines;
using kavrel::operations::VersionLine;
using kavrel::operations::WriteBlockOutcome;
using kavrel::operations::WriteKeyOutcome;
using kavrel::protocol::Reply;

namespace {

const QByteArray Tail = "AD8522DFCEBBCADDBACE";
const QByteArray Data = "00010203040506070809101112131415";

QString blockLine(int n, int block)
{
    return QStringLiteral("Read Block %1 Data = [ %2 ] ..... OK").arg(n).arg(QString::fromLatin1(::block(block)));
}

} // namespace

class DecisionsTest : public QObject {
    Q_OBJECT

private slots:
    void link_data()
    {
        QTest::addColumn<Reply>("serialReply");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("13 bytes") << replyWith(
            "S12345678") << QStringList{"Link Device COM Port = [ 3 ] ..... OK", "Reader S/N = [ 12345678 ] ..... OK"};
        QTest::newRow("refused") << replyWith("S1234567") << QStringList();
        QTest::newRow("no reply") << failedExchange() << QStringList();
    }
    void link()
    {
        QFETCH(Reply, serialReply);
        QFETCH(QStringList, lines);
        QCOMPARE(LinkPortLine(3), QString("Link Device COM Port = [ 3 ]"));
        const auto serialLines = SerialNumberLines(3, AnswerFor(serialReply, JudgeSerialNumber(serialReply)));
        QCOMPARE(serialLines.has_value(), !lines.isEmpty());
        if (serialLines)
            QCOMPARE(*serialLines, lines);
    }

    void linkVersion_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("line");
        QTest::newRow("21 bytes") << replyWith("VKAVREL-M1 V1.50 ") << "Reader Version = [ KAVREL-M1 V1.50  ] ..... OK";
        QTest::newRow("short") << replyWith(
            "V1.5") << "Reader Version = [ 1.5" + QString::fromLatin1(ReplyFrame("V1.5").right(3)) + " ] ..... OK";
        QTest::newRow("no reply") << failedExchange() << QString();
    }
    void linkVersion()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, line);
        QCOMPARE(VersionLine(AnswerFor(reply, JudgeVersion(reply))).value_or(QString()), line);
    }

    void cardId_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QByteArray>("id");
        QTest::newRow("card") << replyWith("G00A1B2C3D4") << "Read ID Data = [ A1B2C3D4 ] ..... OK" << true
                              << QByteArray("A1B2C3D4");
        QTest::newRow("status 01") << replyWith("G01A1B2C3D4") << "No Card ..... OK" << true << QByteArray();
        QTest::newRow("refusal without ID") << replyWith("G01") << "No Card ..... OK" << true << QByteArray();
        QTest::newRow("wrong length") << replyWith("G00A1B2C3") << "No Card ..... OK" << true << QByteArray();
        QTest::newRow("no reply") << failedExchange() << "Error!" << false << QByteArray();
    }
    void cardId()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, line);
        QFETCH(bool, success);
        QFETCH(QByteArray, id);
        const OperationResult result = CardIdOutcome(AnswerFor(reply, JudgeCardId(reply)));
        QCOMPARE(result.lines, QStringList{line});
        QCOMPARE(result.success, success);
        QCOMPARE(result.dataText, id);
    }

    void readBlock_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("39 bytes") << replyWith("H00" + Data) << QString("Read Block Data = [ " + Data + " ] ..... OK")
                                  << Data;
        QTest::newRow("refused") << replyWith("H02" + Data) << "Error!" << QByteArray();
        QTest::newRow("no reply") << failedExchange() << "Error!" << QByteArray();
    }
    void readBlock()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, line);
        QFETCH(QByteArray, data);
        const OperationResult result = ReadBlockOutcome(AnswerFor(reply, JudgeReadBlock(reply)));
        QCOMPARE(result.lines, QStringList{line});
        QCOMPARE(result.success, !data.isEmpty());
        QCOMPARE(result.dataText, data);
    }

    void writeBlock_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("line");
        QTest::newRow("echoed") << replyWith("I00" + Data) << QString("Write Block Data = [ " + Data + " ] ..... OK");
        QTest::newRow("echo differs") << replyWith("I00" + Data.left(31) + "6") << "Error";
        QTest::newRow("refused") << replyWith("I03") << "Error";
        QTest::newRow("no reply") << failedExchange() << "Error";
    }
    void writeBlock()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, line);
        const OperationResult result = WriteBlockOutcome(AnswerFor(reply, JudgeWriteBlock(reply, BlockOf(Data))), Data);
        QCOMPARE(result.lines, QStringList{line});
        QCOMPARE(result.success, line != "Error");
    }

    void writeKey_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("line");
        QTest::newRow("tail echoed") << replyWith("I00000000000000" + Tail)
                                     << "Write Key Data = [ A0A1A2A3A4A5 ] ..... OK";
        QTest::newRow("refused") << replyWith("I02000000000000" + Tail) << "Error!";
        QTest::newRow("no reply") << failedExchange() << "Error!";
    }
    void writeKey()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, line);
        const OperationResult result = WriteKeyOutcome(
            AnswerFor(reply, JudgeWriteTrailer(reply, TrailerOf("A0A1A2A3A4A5", Tail))), "A0A1A2A3A4A5");
        QCOMPARE(result.lines, QStringList{line});
        QCOMPARE(result.success, line != "Error!");
    }

    void writeBlockRefusal_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("block");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("data block") << QByteArray("FFFFFFFFFFFF") << Data << 4 << QString();
        QTest::newRow("short key") << QByteArray("FFFFFFFFFF") << Data << 4 << "Key must be 12 hexadecimal digits!";
        QTest::newRow("key not hexadecimal")
            << QByteArray("FFFFFFFFFFFG") << Data << 4 << "Key must be 12 hexadecimal digits!";
        QTest::newRow("key before data") << QByteArray("") << QByteArray("0") << 4
                                         << "Key must be 12 hexadecimal digits!";
        QTest::newRow("short data") << QByteArray("FFFFFFFFFFFF") << Data.left(31) << 4
                                    << "Data must be 32 hexadecimal digits!";
        QTest::newRow("data not hexadecimal") << QByteArray("FFFFFFFFFFFF") << QByteArray(Data).replace(0, 1, "X") << 4
                                              << "Data must be 32 hexadecimal digits!";
        QTest::newRow("trailer with the initial data")
            << QByteArray("FFFFFFFFFFFF") << Data << 7 << "Access bits [ 060708 ] would lock the sector!";
        QTest::newRow("trailer, transport access bytes")
            << QByteArray("FFFFFFFFFFFF") << QByteArray("000000000000FF078069FFFFFFFFFFFF") << 7 << QString();
        // The window sends block 0 as it is; the card decides.
        QTest::newRow("block 0, any check byte") << QByteArray("FFFFFFFFFFFF") << Data << 0 << QString();
        // What only a tool's switch would allow, the window lets through.
        QTest::newRow("trailer only key B could change again")
            << QByteArray("FFFFFFFFFFFF") << QByteArray("FFFFFFFFFFFF7F078869FFFFFFFFFFFF") << 7 << QString();
    }
    void writeBlockRefusal()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, data);
        QFETCH(int, block);
        QFETCH(QString, refusal);
        QCOMPARE(CheckWriteBlockFields(key, block, data).message(), refusal);
    }

    void writeKeyRefusal_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("newKey");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("refusal");
        const QByteArray key = "FFFFFFFFFFFF";
        const QByteArray transport = "FF078069FFFFFFFFFFFF";
        QTest::newRow("consistent tail") << key << key << transport << QString();
        QTest::newRow("the shipped tail") << key << key << Tail << "Access bits [ AD8522 ] would lock the sector!";
        QTest::newRow("short key") << QByteArray("FFFF") << key << transport << "Key must be 12 hexadecimal digits!";
        QTest::newRow("short new key") << key << QByteArray("FFFF") << transport
                                       << "New key must be 12 hexadecimal digits!";
        QTest::newRow("new key not hexadecimal")
            << key << QByteArray("FFFFFFFFFF-F") << transport << "New key must be 12 hexadecimal digits!";
        QTest::newRow("key before new key")
            << QByteArray() << QByteArray() << Tail << "Key must be 12 hexadecimal digits!";
    }
    void writeKeyRefusal()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, newKey);
        QFETCH(QByteArray, tail);
        QFETCH(QString, refusal);
        QCOMPARE(CheckWriteKeyFields(key, newKey, tail).message(), refusal);
    }

    void readSector_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("sector");
        QTest::addColumn<QStringList>("lines");
        QStringList fifteen{"Read Sector = [ 20 ] ..... OK"};
        for (int n = 0; n < 15; ++n)
            fifteen.append(blockLine(n, n));
        QTest::newRow("103 bytes, sector 1")
            << replyWith("N00" + blocks(3)) << 1
            << QStringList{"Read Sector = [ 01 ] ..... OK", blockLine(0, 0), blockLine(1, 1), blockLine(2, 2)};
        QTest::newRow("103 bytes, sector 10 listed as 0A")
            << replyWith("N00" + blocks(3)) << 10
            << QStringList{"Read Sector = [ 0A ] ..... OK", blockLine(0, 0), blockLine(1, 1), blockLine(2, 2)};
        QTest::newRow("487 bytes, sector 32") << replyWith("N00" + blocks(15)) << 32 << fifteen;
        QTest::newRow("refused") << replyWith("N03" + blocks(3)) << 1 << QStringList{"Error!"};
        QTest::newRow("no reply") << failedExchange() << 1 << QStringList{"Error!"};
    }
    void readSector()
    {
        QFETCH(Reply, reply);
        QFETCH(int, sector);
        QFETCH(QStringList, lines);
        const OperationResult result = ReadSectorOutcome(AnswerFor(reply, JudgeReadSector(reply)), sector);
        QCOMPARE(result.lines, lines);
        QCOMPARE(result.success, lines.size() > 1);
        if (result.success)
            QCOMPARE(result.dataText, block(lines.size() - 2));
    }

    void sectorRunSupported_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("supported");
        QTest::newRow("1 + 3") << 1 << 3 << true;
        QTest::newRow("22 + 10") << 22 << 10 << true;
        QTest::newRow("23 + 10") << 23 << 10 << false;
        QTest::newRow("31 + 1") << 31 << 1 << true;
        QTest::newRow("31 + 2") << 31 << 2 << false;
        QTest::newRow("32 + 1") << 32 << 1 << false;
        QTest::newRow("39 + 10") << 39 << 10 << false;
    }
    void sectorRunSupported()
    {
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(bool, supported);
        QCOMPARE(SectorRunSupported(first, count), supported);
    }

    void sectorRun_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("sectors");
        QTest::newRow("103 bytes") << replyWith("O00" + blocks(3)) << 1;
        QTest::newRow("199 bytes") << replyWith("O00" + blocks(6)) << 2;
        QTest::newRow("967 bytes") << replyWith("O00" + blocks(30)) << 10;
        QTest::newRow("refused") << replyWith("O01" + blocks(3)) << 0;
        QTest::newRow("no reply") << failedExchange() << 0;
    }
    void sectorRun()
    {
        QFETCH(Reply, reply);
        QFETCH(int, sectors);
        const OperationResult result = SectorRunOutcome(AnswerFor(reply, JudgeReadSectorRun(reply)), 5);
        QCOMPARE(result.success, sectors > 0);
        if (sectors == 0) {
            QCOMPARE(result.lines, QStringList{"Error!"});
            return;
        }
        // Sector numbers count on from 05 in hexadecimal: 05, 06, ... 0E.
        const QStringList sectorNumbers{"05", "06", "07", "08", "09", "0A", "0B", "0C", "0D", "0E"};
        QStringList lines;
        for (int i = 0; i < sectors; ++i) {
            lines << "Read Sector = [ " + sectorNumbers[i] + " ] ..... OK";
            for (int b = 0; b < 3; ++b)
                lines << blockLine(b, 3 * i + b);
        }
        QCOMPARE(result.lines, lines);
        QCOMPARE(result.dataText, block(3 * sectors - 1));
    }
};

QTEST_APPLESS_MAIN(DecisionsTest)
#include "tst_decisions.moc"
