#include "reader/WriteGuards.h"
#include "tests/support/KeyValues.h"

#include <QTest>

using kavrel::card::Key;
using kavrel::reader::CheckSectorRun;
using kavrel::reader::ParseKey;
using kavrel::reader::ToolWritePolicy;

namespace {

const Key AnyKey = KeyOf("A0A1A2A3A4A5");

} // namespace

// The refusals made before anything is sent.
class WriteGuardsTest : public QObject {
    Q_OBJECT

private slots:
    void keys_data()
    {
        // A refusal says what is wrong without the digits: a near-key is nearly the key.
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("refusal");
        const QString rule = QStringLiteral("; a key is 12 hexadecimal digits");
        QTest::newRow("12 digits") << QByteArray("A0A1A2A3A4A5") << QString();
        QTest::newRow("lower case") << QByteArray("a0a1a2a3a4a5") << QString();
        QTest::newRow("11 digits") << QByteArray("A0A1A2A3A4A") << "key: 11 digits" + rule;
        QTest::newRow("13 digits") << QByteArray("A0A1A2A3A4A50") << "key: 13 digits" + rule;
        QTest::newRow("not hexadecimal") << QByteArray("A0A1A2A3A4G5")
                                         << "key: \"G\" at column 11 is not a hexadecimal digit" + rule;
        QTest::newRow("a control character")
            << QByteArray("A0A1A2A3A4A5\x1B") << "key: \"\\x1B\" at column 13 is not a hexadecimal digit" + rule;
        QTest::newRow("empty") << QByteArray() << "key: 0 digits" + rule;
    }
    void keys()
    {
        QFETCH(QByteArray, key);
        QFETCH(QString, refusal);
        QCOMPARE(ParseKey(key).message(), refusal);
        if (refusal.isEmpty())
            QCOMPARE(ParseKey(key).value(), KeyOf(key));
    }

    void blockData_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("block0");
        QTest::addColumn<bool>("refused");
        QTest::newRow("data block") << 4 << QByteArray("00112233445566778899AABBCCDDEEFF") << false << false;
        QTest::newRow("31 digits") << 4 << QByteArray("00112233445566778899AABBCCDDEEF") << false << true;
        QTest::newRow("not hexadecimal") << 4 << QByteArray("00112233445566778899AABBCCDDEEFX") << false << true;
        QTest::newRow("trailer, consistent access bytes")
            << 7 << QByteArray("FFFFFFFFFFFFFF078069FFFFFFFFFFFF") << false << false;
        QTest::newRow("trailer, inconsistent access bytes")
            << 7 << QByteArray("FFFFFFFFFFFFAD8522DFCEBBCADDBACE") << false << true;
        QTest::newRow("same bytes in a data block")
            << 4 << QByteArray("FFFFFFFFFFFFAD8522DFCEBBCADDBACE") << false << false;
        QTest::newRow("block 0 without --block0")
            << 0 << QByteArray("1A2B3C4D401802000000000000000000") << false << true;
        QTest::newRow("block 0 with --block0") << 0 << QByteArray("1A2B3C4D401802000000000000000000") << true << false;
        QTest::newRow("block 0 with a wrong check byte")
            << 0 << QByteArray("1A2B3C4D411802000000000000000000") << true << true;
        QTest::newRow("--block0 is for block 0 only")
            << 7 << QByteArray("FFFFFFFFFFFFAD8522DFCEBBCADDBACE") << true << true;
    }
    void blockData()
    {
        QFETCH(int, block);
        QFETCH(QByteArray, data);
        QFETCH(bool, block0);
        QFETCH(bool, refused);
        const auto parsed = ParseBlockData(block, data, ToolWritePolicy(block0, false));
        QCOMPARE(parsed.ok(), !refused);
        if (!refused)
            QCOMPARE(parsed.value(), BlockOf(data));
    }

    void trailerTails_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("refused");
        QTest::newRow("transport tail") << QByteArray("FF078069FFFFFFFFFFFF") << false;
        QTest::newRow("the old default tail") << QByteArray("AD8522DFCEBBCADDBACE") << true;
        QTest::newRow("19 digits") << QByteArray("FF078069FFFFFFFFFFF") << true;
    }
    void trailerTails()
    {
        QFETCH(QByteArray, tail);
        QFETCH(bool, refused);
        const auto trailer = ParseTrailer(AnyKey, tail, ToolWritePolicy(false, false));
        QCOMPARE(trailer.ok(), !refused);
        // The new key A, then the tail.
        if (!refused)
            QCOMPARE(trailer.value(), TrailerOf(AnyKey.hex(), tail));
    }

    // One rule for every path that writes a trailer: write, set-key --tail.
    void trailerAccessBytes_data()
    {
        QTest::addColumn<QByteArray>("access");
        QTest::addColumn<bool>("allowPermanent");
        QTest::addColumn<QString>("refusal");
        const QString inconsistent = "access bytes AD8522 are inconsistent: they disagree with their inverted copies, "
                                     "and the card would block the sector for good";
        const QString neverAgain = "let no key write key A or the access bits; the trailer can never be written "
                                   "again; use --allow-permanent";
        QTest::newRow("transport") << QByteArray("FF0780") << false << QString();
        QTest::newRow("inconsistent") << QByteArray("AD8522") << false << inconsistent;
        QTest::newRow("inconsistent with --allow-permanent") << QByteArray("AD8522") << true << inconsistent;
        QTest::newRow("778F08, nobody writes the trailer")
            << QByteArray("778F08") << false << "access bytes 778F08 " + neverAgain;
        QTest::newRow("778F08 with --allow-permanent") << QByteArray("778F08") << true << QString();
        QTest::newRow("778788, nobody writes the trailer")
            << QByteArray("778788") << false << "access bytes 778788 " + neverAgain;
        QTest::newRow("7F0788, key B writes the trailer")
            << QByteArray("7F0788") << false
            << "access bytes 7F0788 let only key B write key A and the access bits; this tool authenticates with key "
               "A only, so the sector's trailer could never be changed again by it; use --allow-permanent";
        QTest::newRow("7F0788 with --allow-permanent") << QByteArray("7F0788") << true << QString();
        QTest::newRow("access bits fixed, key A still writes key A")
            << QByteArray("FF0F00") << false
            << "access bytes FF0F00 let only key A write key A and no key write the access bits; the access bits can "
               "never be changed again; use --allow-permanent";
        QTest::newRow("read-only data block, trailer as in transport") << QByteArray("DF0782") << false << QString();
    }
    void trailerAccessBytes()
    {
        QFETCH(QByteArray, access);
        QFETCH(bool, allowPermanent);
        QFETCH(QString, refusal);
        QCOMPARE(CheckTrailerAccess(access, ToolWritePolicy(false, allowPermanent)).message(), refusal);
        QCOMPARE(ParseTrailer(AnyKey, access + "69FFFFFFFFFFFF", ToolWritePolicy(false, allowPermanent)).message(),
                 refusal);
        QCOMPARE(ParseBlockData(23, "FFFFFFFFFFFF" + access + "69FFFFFFFFFFFF", ToolWritePolicy(false, allowPermanent))
                     .message(),
                 refusal);
    }

    void sectorRuns_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("refused");
        QTest::newRow("1-3") << 1 << 3 << false;
        QTest::newRow("ten sectors") << 0 << 10 << false;
        QTest::newRow("eleven sectors") << 0 << 11 << true;
        QTest::newRow("no sector") << 5 << 0 << true;
        QTest::newRow("ends at 31") << 22 << 10 << false;
        QTest::newRow("runs into 32") << 23 << 10 << true;
        QTest::newRow("starts at 32") << 32 << 1 << true;
    }
    void sectorRuns()
    {
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(bool, refused);
        QCOMPARE(CheckSectorRun(first, count).ok(), !refused);
    }
};

QTEST_GUILESS_MAIN(WriteGuardsTest)
#include "tst_write_guards.moc"
