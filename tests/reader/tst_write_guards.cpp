#include "reader/WriteGuards.h"
#include "tests/support/KeyValues.h"
#include "tests/support/RefusalValues.h"

#include <QTest>

using kavrel::card::Key;
using kavrel::card::PermanentLocks;
using kavrel::card::Permission;
using kavrel::reader::AccessBytesInconsistent;
using kavrel::reader::AccessBytesPermanent;
using kavrel::reader::Block0CheckByteWrong;
using kavrel::reader::Block0Kept;
using kavrel::reader::CheckSectorRun;
using kavrel::reader::GuardRefusal;
using kavrel::reader::HexField;
using kavrel::reader::KeyRole;
using kavrel::reader::ParseKey;
using kavrel::reader::SectorRunOutside;
using kavrel::reader::SectorRunSize;
using kavrel::reader::ToolWritePolicy;

Q_DECLARE_METATYPE(KeyRole)

namespace {

const Key AnyKey = KeyOf("A0A1A2A3A4A5");

using Refusal = std::optional<GuardRefusal>;

// What a guard said, or none when it let the value through.
template<typename T>
Refusal refusalOf(const kavrel::reader::Guarded<T> &guarded)
{
    return guarded.ok() ? Refusal() : Refusal(guarded.refusal());
}

RefusalColumn passes()
{
    return {};
}

RefusalColumn refused(const GuardRefusal &refusal)
{
    return {refusal};
}

RefusalColumn notHex(HexField field, int length, std::optional<char> character = std::nullopt, int column = 0)
{
    return refused(NotHex(field, length, character, column));
}

RefusalColumn inconsistent(const QByteArray &access)
{
    return refused(AccessBytesInconsistent{AccessBytesOf(access)});
}

// Locks of the trailer, of the access bits alone, or none.
const PermanentLocks TrailerLocked{true, true, {}};
const PermanentLocks AccessBitsLocked{false, true, {}};

} // namespace

// The refusals made before anything is sent, as values with what they found.
class WriteGuardsTest : public QObject {
    Q_OBJECT

private slots:
    void keys_data()
    {
        // A refusal holds no digits: a near-key is nearly the key.
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<KeyRole>("role");
        QTest::addColumn<RefusalColumn>("refusal");
        QTest::newRow("12 digits") << QByteArray("A0A1A2A3A4A5") << KeyRole::Key << passes();
        QTest::newRow("lower case") << QByteArray("a0a1a2a3a4a5") << KeyRole::Key << passes();
        QTest::newRow("11 digits") << QByteArray("A0A1A2A3A4A") << KeyRole::Key << notHex(HexField::Key, 11);
        QTest::newRow("13 digits") << QByteArray("A0A1A2A3A4A50") << KeyRole::Key << notHex(HexField::Key, 13);
        QTest::newRow("not hexadecimal") << QByteArray("A0A1A2A3A4G5") << KeyRole::Key
                                         << notHex(HexField::Key, 12, 'G', 11);
        QTest::newRow("a control character")
            << QByteArray("A0A1A2A3A4A5\x1B") << KeyRole::Key << notHex(HexField::Key, 13, '\x1B', 13);
        QTest::newRow("empty") << QByteArray() << KeyRole::Key << notHex(HexField::Key, 0);
        QTest::newRow("new key") << QByteArray("A0A1") << KeyRole::NewKey << notHex(HexField::NewKey, 4);
    }
    void keys()
    {
        QFETCH(QByteArray, key);
        QFETCH(KeyRole, role);
        QFETCH(RefusalColumn, refusal);
        const auto parsed = ParseKey(key, role);
        QCOMPARE(refusalOf(parsed), refusal.value);
        if (!refusal.value)
            QCOMPARE(parsed.value(), KeyOf(key));
    }

    void blockData_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("block0");
        QTest::addColumn<RefusalColumn>("refusal");
        QTest::newRow("data block") << 4 << QByteArray("00112233445566778899AABBCCDDEEFF") << false << passes();
        QTest::newRow("31 digits") << 4 << QByteArray("00112233445566778899AABBCCDDEEF") << false
                                   << notHex(HexField::Data, 31);
        QTest::newRow("not hexadecimal") << 4 << QByteArray("00112233445566778899AABBCCDDEEFX") << false
                                         << notHex(HexField::Data, 32, 'X', 32);
        QTest::newRow("trailer, consistent access bytes")
            << 7 << QByteArray("FFFFFFFFFFFFFF078069FFFFFFFFFFFF") << false << passes();
        QTest::newRow("trailer, inconsistent access bytes")
            << 7 << QByteArray("FFFFFFFFFFFFAD8522DFCEBBCADDBACE") << false << inconsistent("AD8522");
        QTest::newRow("same bytes in a data block")
            << 4 << QByteArray("FFFFFFFFFFFFAD8522DFCEBBCADDBACE") << false << passes();
        QTest::newRow("block 0 without consent")
            << 0 << QByteArray("1A2B3C4D401802000000000000000000") << false << refused(Block0Kept{});
        QTest::newRow("block 0 with consent")
            << 0 << QByteArray("1A2B3C4D401802000000000000000000") << true << passes();
        QTest::newRow("block 0 with a wrong check byte")
            << 0 << QByteArray("1A2B3C4D411802000000000000000000") << true
            << refused(Block0CheckByteWrong{0x41, 0x40, UidBytesOf("1A2B3C4D")});
        QTest::newRow("consent is for block 0 only")
            << 7 << QByteArray("FFFFFFFFFFFFAD8522DFCEBBCADDBACE") << true << inconsistent("AD8522");
    }
    void blockData()
    {
        QFETCH(int, block);
        QFETCH(QByteArray, data);
        QFETCH(bool, block0);
        QFETCH(RefusalColumn, refusal);
        const auto parsed = ParseBlockData(block, data, ToolWritePolicy(block0, false));
        QCOMPARE(refusalOf(parsed), refusal.value);
        if (!refusal.value)
            QCOMPARE(parsed.value(), BlockOf(data));
    }

    void trailerTails_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<RefusalColumn>("refusal");
        QTest::newRow("transport tail") << QByteArray("FF078069FFFFFFFFFFFF") << passes();
        QTest::newRow("the old default tail") << QByteArray("AD8522DFCEBBCADDBACE") << inconsistent("AD8522");
        QTest::newRow("19 digits") << QByteArray("FF078069FFFFFFFFFFF") << notHex(HexField::TrailerTail, 19);
        QTest::newRow("not hexadecimal") << QByteArray("FF0780 9FFFFFFFFFFFF")
                                         << notHex(HexField::TrailerTail, 20, ' ', 7);
    }
    void trailerTails()
    {
        QFETCH(QByteArray, tail);
        QFETCH(RefusalColumn, refusal);
        const auto trailer = ParseTrailer(AnyKey, tail, ToolWritePolicy(false, false));
        QCOMPARE(refusalOf(trailer), refusal.value);
        // The new key A, then the tail.
        if (!refusal.value)
            QCOMPARE(trailer.value(), TrailerOf(AnyKey.hex(), tail));
    }

    // One rule for every path that writes a trailer: write, set-key's tail.
    void trailerAccessBytes_data()
    {
        QTest::addColumn<QByteArray>("access");
        QTest::addColumn<bool>("allowPermanent");
        QTest::addColumn<RefusalColumn>("refusal");
        const auto permanent
            = [](const QByteArray &access, const PermanentLocks &locks, Permission keyA, Permission accessBits) {
                  return refused(AccessBytesPermanent{AccessBytesOf(access), locks, keyA, accessBits});
              };
        QTest::newRow("transport") << QByteArray("FF0780") << false << passes();
        QTest::newRow("inconsistent") << QByteArray("AD8522") << false << inconsistent("AD8522");
        QTest::newRow("inconsistent, permanent allowed") << QByteArray("AD8522") << true << inconsistent("AD8522");
        QTest::newRow("778F08, nobody writes the trailer")
            << QByteArray("778F08") << false
            << permanent("778F08", TrailerLocked, Permission::Never, Permission::Never);
        QTest::newRow("778F08, permanent allowed") << QByteArray("778F08") << true << passes();
        QTest::newRow("778788, nobody writes the trailer")
            << QByteArray("778788") << false
            << permanent("778788", TrailerLocked, Permission::Never, Permission::Never);
        QTest::newRow("7F0788, key B writes the trailer")
            << QByteArray("7F0788") << false << permanent("7F0788", {}, Permission::KeyB, Permission::KeyB);
        QTest::newRow("7F0788, permanent allowed") << QByteArray("7F0788") << true << passes();
        QTest::newRow("access bits fixed, key A still writes key A")
            << QByteArray("FF0F00") << false
            << permanent("FF0F00", AccessBitsLocked, Permission::KeyA, Permission::Never);
        QTest::newRow("read-only data block, trailer as in transport") << QByteArray("DF0782") << false << passes();
    }
    void trailerAccessBytes()
    {
        QFETCH(QByteArray, access);
        QFETCH(bool, allowPermanent);
        QFETCH(RefusalColumn, refusal);
        QCOMPARE(CheckTrailerAccess(AccessBytesOf(access), ToolWritePolicy(false, allowPermanent)), refusal.value);
        QCOMPARE(refusalOf(ParseTrailer(AnyKey, access + "69FFFFFFFFFFFF", ToolWritePolicy(false, allowPermanent))),
                 refusal.value);
        QCOMPARE(refusalOf(ParseBlockData(23, "FFFFFFFFFFFF" + access + "69FFFFFFFFFFFF",
                                          ToolWritePolicy(false, allowPermanent))),
                 refusal.value);
    }

    void sectorRuns_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<RefusalColumn>("refusal");
        QTest::newRow("1-3") << 1 << 3 << passes();
        QTest::newRow("ten sectors") << 0 << 10 << passes();
        QTest::newRow("eleven sectors") << 0 << 11 << refused(SectorRunSize{11});
        QTest::newRow("no sector") << 5 << 0 << refused(SectorRunSize{0});
        QTest::newRow("ends at 31") << 22 << 10 << passes();
        QTest::newRow("runs into 32") << 23 << 10 << refused(SectorRunOutside{23, 10});
        QTest::newRow("starts at 32") << 32 << 1 << refused(SectorRunOutside{32, 1});
    }
    void sectorRuns()
    {
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(RefusalColumn, refusal);
        QCOMPARE(CheckSectorRun(first, count), refusal.value);
    }
};

QTEST_GUILESS_MAIN(WriteGuardsTest)
#include "tst_write_guards.moc"
