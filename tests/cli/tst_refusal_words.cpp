#include "cli/RefusalWords.h"
#include "tests/support/RefusalValues.h"
#include "ui/operations/RefusalLines.h"

#include <QTest>

using kavrel::card::PermanentLocks;
using kavrel::card::Permission;
using kavrel::cli::RefusalText;
using kavrel::cli::RestoreSkipText;
using kavrel::operations::RefusalLine;
using kavrel::reader::AccessBytesInconsistent;
using kavrel::reader::AccessBytesPermanent;
using kavrel::reader::Block0CheckByteWrong;
using kavrel::reader::Block0Kept;
using kavrel::reader::GuardRefusal;
using kavrel::reader::HexField;
using kavrel::reader::KeyBMayBePlaceholder;
using kavrel::reader::NotAskedFor;
using kavrel::reader::RestoreSkip;
using kavrel::reader::SectorRunOutside;
using kavrel::reader::SectorRunSize;
using kavrel::reader::UnknownInFile;

namespace {

RefusalColumn refused(const GuardRefusal &refusal)
{
    return {refusal};
}

RefusalColumn notHex(HexField field, int length, std::optional<char> character = std::nullopt, int column = 0)
{
    return refused(NotHex(field, length, character, column));
}

RefusalColumn permanent(const QByteArray &access, const PermanentLocks &locks, Permission keyA, Permission accessBits)
{
    return refused(AccessBytesPermanent{AccessBytesOf(access), locks, keyA, accessBits});
}

SkipColumn skip(const RestoreSkip &skip)
{
    return {skip};
}

} // namespace

// One refusal, two front ends: the window's short status line and the tool's
// sentence with the option that would do otherwise.
class RefusalWordsTest : public QObject {
    Q_OBJECT

private slots:
    void refusals_data()
    {
        QTest::addColumn<RefusalColumn>("refusal");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("tool");
        const QString keyLine = "Key must be 12 hexadecimal digits!";
        const QString keyRule = "; a key is 12 hexadecimal digits";
        QTest::newRow("key of 11 digits") << notHex(HexField::Key, 11) << keyLine << "key: 11 digits" + keyRule;
        QTest::newRow("key with a letter that is no digit")
            << notHex(HexField::Key, 12, 'G', 11) << keyLine
            << "key: \"G\" at column 11 is not a hexadecimal digit" + keyRule;
        QTest::newRow("key with a control character")
            << notHex(HexField::Key, 13, '\x1B', 13) << keyLine
            << "key: \"\\x1B\" at column 13 is not a hexadecimal digit" + keyRule;
        QTest::newRow("new key") << notHex(HexField::NewKey, 4) << "New key must be 12 hexadecimal digits!"
                                 << "new key: 4 digits" + keyRule;
        QTest::newRow("data") << notHex(HexField::Data, 31) << "Data must be 32 hexadecimal digits!"
                              << "data: 31 digits; a block is 32 hexadecimal digits";
        QTest::newRow("trailer tail") << notHex(HexField::TrailerTail, 20, ' ', 7)
                                      << "Trailer tail must be 20 hexadecimal digits!"
                                      << "trailer tail: \" \" at column 7 is not a hexadecimal digit; a trailer "
                                         "tail is 20 hexadecimal digits";
        QTest::newRow("block 0 kept")
            << refused(Block0Kept{}) << "Block 0 is not written!"
            << "block 0 holds the UID and the maker's bytes; it is written only with --block0";
        QTest::newRow("block 0's check byte")
            << refused(Block0CheckByteWrong{0x05, 0xA0, UidBytesOf("1A2B3C4D")})
            << "Block 0 check byte [ 05 ] must be [ A0 ]!"
            << "block 0's check byte (byte 4) is 05, not A0, the XOR of the UID 1A2B3C4D; a wrong one makes the card "
               "unreadable for good";
        QTest::newRow("inconsistent access bytes")
            << refused(AccessBytesInconsistent{AccessBytesOf("AD8522")})
            << "Access bits [ AD8522 ] would lock the sector!"
            << "access bytes AD8522 are inconsistent: they disagree with their inverted copies, and the card would "
               "block the sector for good";
        QTest::newRow("nobody writes the trailer")
            << permanent("778F08", {true, true, {}}, Permission::Never, Permission::Never)
            << "Access bits [ 778F08 ] would lock the sector!"
            << "access bytes 778F08 let no key write key A or the access bits; the trailer can never be written "
               "again; use --allow-permanent";
        QTest::newRow("only key B writes the trailer")
            << permanent("7F0788", {}, Permission::KeyB, Permission::KeyB)
            << "Access bits [ 7F0788 ] would lock the sector!"
            << "access bytes 7F0788 let only key B write key A and the access bits; this tool authenticates with key "
               "A only, so the sector's trailer could never be changed again by it; use --allow-permanent";
        QTest::newRow("access bits fixed, a data group with them")
            << permanent("FF0F00", {false, true, {false, true, false}}, Permission::KeyA, Permission::Never)
            << "Access bits [ FF0F00 ] would lock the sector!"
            << "access bytes FF0F00 let only key A write key A and no key write the access bits; the access bits can "
               "never be changed again; data group 1 can never be written again; use --allow-permanent";
        QTest::newRow("eleven sectors") << refused(SectorRunSize{11}) << "Test program not support!"
                                        << "a sector run holds 1 to 10 sectors, not 11";
        QTest::newRow("run past sector 31") << refused(SectorRunOutside{23, 10}) << "Test program not support!"
                                            << "a sector run must lie within sectors 0-31 (sectors of four blocks)";
    }
    void refusals()
    {
        QFETCH(RefusalColumn, refusal);
        QFETCH(QString, window);
        QFETCH(QString, tool);
        QVERIFY(refusal.value);
        QCOMPARE(RefusalLine(*refusal.value), window);
        QCOMPARE(RefusalText(*refusal.value), tool);
    }

    // Only the tool restores.
    void restoreSkips_data()
    {
        QTest::addColumn<SkipColumn>("skip");
        QTest::addColumn<QString>("tool");
        QTest::newRow("block 0 not asked for")
            << skip(NotAskedFor{NotAskedFor::What::Block0}) << "block 0 is written only with --block0";
        QTest::newRow("trailers not asked for")
            << skip(NotAskedFor{NotAskedFor::What::Trailers}) << "trailers are written only with --trailers";
        QTest::newRow("unknown bytes") << skip(UnknownInFile{UnknownInFile::What::Bytes})
                                       << "unknown bytes in the file";
        QTest::newRow("unknown key A") << skip(UnknownInFile{UnknownInFile::What::KeyA})
                                       << "key A is unknown in the file";
        QTest::newRow("unknown access bytes")
            << skip(UnknownInFile{UnknownInFile::What::AccessBytes}) << "the access bytes are unknown in the file";
        QTest::newRow("unknown key B") << skip(UnknownInFile{UnknownInFile::What::KeyBOrGeneralPurposeByte})
                                       << "key B or the general-purpose byte is unknown in the file";
        QTest::newRow("a guard's refusal")
            << skip(GuardRefusal(AccessBytesInconsistent{AccessBytesOf("AD8522")}))
            << "access bytes AD8522 are inconsistent: they disagree with their inverted copies, and the card would "
               "block the sector for good";
        QTest::newRow("key B that may be a placeholder")
            << skip(KeyBMayBePlaceholder{AccessBytesOf("7F0788")})
            << "key B in a .bin, .mfd or .eml file may be a placeholder: access bytes 7F0788 keep it from being read "
               "with key A; use --trust-key-b if it is the card's real key B";
    }
    void restoreSkips()
    {
        QFETCH(SkipColumn, skip);
        QFETCH(QString, tool);
        QVERIFY(skip.value);
        QCOMPARE(RestoreSkipText(*skip.value), tool);
    }
};

QTEST_GUILESS_MAIN(RefusalWordsTest)
#include "tst_refusal_words.moc"
