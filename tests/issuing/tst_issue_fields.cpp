#include "card/CardImage.h"
#include "card/ValueBlock.h"
#include "issuing/CardTable.h"
#include "issuing/FieldsFile.h"
#include "issuing/IssuedCard.h"
#include "issuing/JobRows.h"
#include "tests/issuing/SiteFields.h"

#include <QTest>

using kavrel::card::CardImage;
using kavrel::card::DecodeValueBlock;
using kavrel::issuing::CheckTemplateTakesFields;
using kavrel::issuing::DiversifiedKey;
using kavrel::issuing::EncodeRow;
using kavrel::issuing::IssuedImage;
using kavrel::issuing::IssueFields;
using kavrel::issuing::JobRowsOfCount;
using kavrel::issuing::KeyType;
using kavrel::issuing::MasterKey;
using kavrel::issuing::ParseCardTable;
using kavrel::issuing::ParseFieldsFile;

namespace {

IssueFields siteFields()
{
    return ParseFieldsFile(SiteFields, "fields.json").value();
}

} // namespace

// What a job writes into each card: the fields file, the cards' table, a
// row's bytes and the card's image.
class IssueFieldsTest : public QObject {
    Q_OBJECT

private slots:
    void readsTheFieldsOfASite()
    {
        const IssueFields fields = siteFields();
        QCOMPARE(fields.bytes.size(), 3);
        QCOMPARE(fields.bytes.at(1).block, 5);
        QCOMPARE(fields.bytes.at(1).first, 1000u);
        QCOMPARE(fields.values.size(), 1);
        QCOMPARE(fields.values.at(0).block, 8);
        QCOMPARE(fields.columns(), QStringList({"employee", "balance"}));
        QVERIFY(fields.usesUid());
        QCOMPARE(fields.diversify->sectors, QList<int>({1, 2}));
        QVERIFY(fields.diversify->keyA && !fields.diversify->keyB);
        QCOMPARE(fields.diversify->system, QByteArray::fromHex("4B41"));
    }

    void refusesAFieldsFileThatDoesNotFit_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("why");
        QTest::newRow("past the block's end") << QByteArray(
            R"({"fields": [{"block": "1:0", "offset": 8, "length": 9, "encoding": "ascii", "from": "a"}]})")
                                              << "fields.json: fields[0].length: 9 is not a whole number from 1 to 8";
        QTest::newRow("two fields on one byte")
            << QByteArray(R"({"fields": [{"block": 4, "length": 4, "encoding": "ascii", "from": "a"},
                {"block": "1:0", "offset": 3, "length": 1, "encoding": "uint", "from": "b"}]})")
            << "fields[1]: byte 3 of 1:0 (block 4) is fields[0]'s already";
        QTest::newRow("a trailer") << QByteArray(
            R"({"fields": [{"block": "1:3", "length": 1, "encoding": "uint", "from": "a"}]})")
                                   << "fields[0].block: 1:3 (block 7) is a sector's trailer";
        QTest::newRow("block 0") << QByteArray(R"({"fields": [{"value": 0, "from": "a"}]})")
                                 << "fields[0].value: 0:0 (block 0) is block 0, which holds the UID";
        QTest::newRow("an unknown encoding")
            << QByteArray(R"({"fields": [{"block": 4, "length": 1, "encoding": "bcd", "from": "a"}]})")
            << "fields[0].encoding: \"bcd\" is not an encoding";
        QTest::newRow("an unknown key") << QByteArray(
            R"({"fields": [{"block": 4, "lenght": 1, "encoding": "uint", "from": "a"}]})")
                                        << "fields[0].lenght: unknown key";
        QTest::newRow("the UID in ascii")
            << QByteArray(R"({"fields": [{"block": 4, "length": 4, "encoding": "ascii", "from": "uid"}]})")
            << "fields[0].from: the UID goes into a hex field only";
        QTest::newRow("a first number of a column")
            << QByteArray(R"({"fields": [{"block": 4, "length": 4, "encoding": "uint", "from": "a", "first": 3}]})")
            << "fields[0].first: only a sequence has a first number";
        QTest::newRow("sectors backwards")
            << QByteArray(R"({"diversify": {"masterKeyFile": "k", "sectors": "3-1", "keys": "A"}})")
            << "diversify.sectors: \"3-1\" runs backwards";
        QTest::newRow("keys C") << QByteArray(R"({"diversify": {"masterKeyFile": "k", "sectors": "1", "keys": "C"}})")
                                << "diversify.keys: \"C\" is not \"A\", \"B\" or \"AB\"";
        QTest::newRow("system of an odd digit count")
            << QByteArray(R"({"diversify": {"masterKeyFile": "k", "sectors": "1", "keys": "A", "system": "4B4"}})")
            << "diversify.system: \"4B4\" is not 0 to 16 bytes";
        QTest::newRow("nothing to do") << QByteArray(R"({"fields": []})") << "names no field and no diversified keys";
        QTest::newRow("not JSON") << QByteArray("{\n\"fields\": [,]}") << "fields.json:2: not valid JSON";
    }
    void refusesAFieldsFileThatDoesNotFit()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, why);
        const auto parsed = ParseFieldsFile(contents, "fields.json");
        QVERIFY(!parsed.ok());
        QVERIFY2(parsed.message().contains(why), qPrintable(parsed.message()));
    }

    void readsTheCardsTableAsSpreadsheetsWriteIt()
    {
        const auto table = ParseCardTable("\xEF\xBB\xBF"
                                          "employee,balance\r\n\"Smith, Ann\",100\r\n\r\n\"say \"\"hi\"\"\",-5\r\n",
                                          "cards.csv");
        QVERIFY2(table.ok(), qPrintable(table.message()));
        QCOMPARE(table.value().columns, QStringList({"employee", "balance"}));
        QCOMPARE(table.value().rows.size(), 2);
        QCOMPARE(table.value().rows.at(0), QStringList({"Smith, Ann", "100"}));
        QCOMPARE(table.value().rows.at(1), QStringList({"say \"hi\"", "-5"}));
        QCOMPARE(table.value().rowLines, QList<int>({2, 4}));
    }

    void refusesACardsTableThatDoesNotParse_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("why");
        QTest::newRow("a short row") << QByteArray("a,b\n1,2\n3\n") << "cards.csv:3: 1 fields where the header names 2";
        QTest::newRow("a quote left open")
            << QByteArray("a\n\"x\n") << "cards.csv:2: a quote opened here is never closed";
        QTest::newRow("a column twice") << QByteArray("a,a\n1,2\n") << "column a is named twice";
        QTest::newRow("no rows") << QByteArray("a,b\n") << "holds the header alone";
    }
    void refusesACardsTableThatDoesNotParse()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, why);
        const auto table = ParseCardTable(contents, "cards.csv");
        QVERIFY(!table.ok());
        QVERIFY2(table.message().contains(why), qPrintable(table.message()));
    }

    void refusesARowValueThatDoesNotFitItsField_data()
    {
        QTest::addColumn<QString>("employee");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("why");
        QTest::newRow("too long") << "Annabelle Smithson"
                                  << "1"
                                  << "column employee: \"Annabelle Smithson\" has 18 characters; the field holds 16";
        QTest::newRow("not ASCII") << "Zoë"
                                   << "1"
                                   << "holds 'ë', which is not printable ASCII";
        QTest::newRow("a control character") << "a\x1b[31m"
                                             << "1"
                                             << "holds a control character";
        QTest::newRow("not a number") << "Ann"
                                      << "12x"
                                      << "column balance: \"12x\" is not a whole number";
        QTest::newRow("beyond 32 bits") << "Ann"
                                        << "2147483648"
                                        << "is not a whole number from -2147483648";
    }
    void refusesARowValueThatDoesNotFitItsField()
    {
        QFETCH(QString, employee);
        QFETCH(QString, balance);
        QFETCH(QString, why);
        const auto row = EncodeRow(siteFields(), 0, {{"employee", employee}, {"balance", balance}}, "cards.csv:2");
        QVERIFY(!row.ok());
        QVERIFY2(row.message().startsWith("cards.csv:2: "), qPrintable(row.message()));
        QVERIFY2(row.message().contains(why), qPrintable(row.message()));
        QVERIFY(!row.message().contains(QChar(0x1b)));
    }

    // The row's fields, its sequence number, its value block and the keys of
    // its sectors, on top of the template.
    void makesTheCardsImageFromItsRow()
    {
        const IssueFields fields = siteFields();
        const auto row = EncodeRow(fields, 2, {{"employee", "Ann Smith"}, {"balance", "-250"}}, "cards.csv:4");
        QVERIFY2(row.ok(), qPrintable(row.message()));
        CardImage templateImage = *CardImage::FromBytes(QByteArray(4096, '\0'));
        const QByteArray trailer = QByteArray::fromHex("FFFFFFFFFFFFFF078069B0B1B2B3B4B5");
        for (int sector = 0; sector < 40; ++sector)
            templateImage.setBlock(sector < 32 ? 4 * sector + 3 : 128 + 16 * (sector - 32) + 15, trailer);
        const MasterKey master = *MasterKey::FromHex("00112233445566778899AABBCCDDEEFF");
        const QByteArray uid = QByteArray::fromHex("1A2B3C4D");
        const auto issued = IssuedImage(templateImage, fields, row.value(), uid, master);
        QVERIFY2(issued.ok(), qPrintable(issued.message()));
        const CardImage &card = issued.value();
        QCOMPARE(card.block(4), QByteArray("Ann Smith") + QByteArray(7, '\0'));
        QCOMPARE(card.block(5).left(4), QByteArray::fromHex("000003EA")); // 1000 + 2
        QCOMPARE(card.block(6).left(4), uid);
        QCOMPARE(DecodeValueBlock(card.block(8)).block.value, -250);
        for (const int sector : {1, 2}) {
            QCOMPARE(*card.keyA(sector),
                     DiversifiedKey(master, uid, sector, KeyType::A, QByteArray::fromHex("4B41")).bytes());
            QCOMPARE(card.block(4 * sector + 3).mid(6), trailer.mid(6));
        }
        QCOMPARE(card.block(15), trailer);
        QCOMPARE(card.block(7 * 4 + 1), templateImage.block(29));
    }

    // A template that leaves bytes of a field's block, or of a diversified
    // trailer, unknown would give a card bytes from nowhere.
    void aTemplateMustHoldWhatNoFieldFills_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("why");
        QTest::newRow("all of it known") << 0 << 0 << 0 << "";
        QTest::newRow("what a field fills") << 4 << 0 << 16 << "";
        QTest::newRow("a diversified key A") << 7 << 0 << 6 << "";
        QTest::newRow("a sector no field touches") << 12 << 0 << 16 << "";
        QTest::newRow("beside a field") << 5 << 4 << 12
                                        << "master.mct: bytes 4-15 of 1:1 (block 5) are unknown in the template";
        QTest::newRow("a diversified trailer's access bytes")
            << 11 << 6 << 3 << "master.mct: bytes 6-8 of 2:3 (block 11) are unknown in the template";
        QTest::newRow("a key B that stays") << 7 << 15 << 1 << "byte 15 of 1:3 (block 7) is unknown in the template";
    }
    void aTemplateMustHoldWhatNoFieldFills()
    {
        QFETCH(int, block);
        QFETCH(int, position);
        QFETCH(int, count);
        QFETCH(QString, why);
        CardImage templateImage = *CardImage::FromBytes(QByteArray(4096, '\0'));
        templateImage.forget(block, position, count);
        const auto fits = CheckTemplateTakesFields(templateImage, siteFields(), "master.mct");
        QCOMPARE(fits.ok(), why.isEmpty());
        QVERIFY2(fits.message().contains(why), qPrintable(fits.message()));
    }

    // Rows made by a count have no columns, and each one's sequence must fit.
    void rowsOfACount()
    {
        QVERIFY2(JobRowsOfCount(siteFields(), 3, "fields.json")
                     .message()
                     .contains("fields.json takes columns employee, balance from the cards' table"),
                 "");
        const auto fields = ParseFieldsFile(
            R"({"fields": [{"block": "1:1", "length": 1, "encoding": "uint", "from": "sequence", "first": 250}]})",
            "fields.json");
        QCOMPARE(fields.value().sequenceFirst(), 250u);
        QCOMPARE(JobRowsOfCount(fields.value(), 6, "fields.json").value().size(), 6);
        QVERIFY2(JobRowsOfCount(fields.value(), 7, "fields.json")
                     .message()
                     .contains("row 6: column sequence: \"256\" "
                               "does not fit 1 bytes"),
                 qPrintable(JobRowsOfCount(fields.value(), 7, "fields.json").message()));
    }

    void aUidThatDoesNotFitItsFieldIsRefused()
    {
        const IssueFields fields = siteFields();
        const auto row = EncodeRow(fields, 0, {{"employee", "Ann"}, {"balance", "1"}}, "job row 0");
        const auto issued
            = IssuedImage(CardImage(), fields, row.value(), QByteArray::fromHex("04112233445566"), std::nullopt);
        QVERIFY(!issued.ok());
        QVERIFY2(issued.message().contains("the card's UID has 7 bytes; the field at 1:2 (block 6) holds 4"),
                 qPrintable(issued.message()));
    }
};

QTEST_APPLESS_MAIN(IssueFieldsTest)
#include "tst_issue_fields.moc"
