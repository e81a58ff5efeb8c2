#include "sim/ModuleFaults.h"
#include "tests/support/KeyValues.h"

#include <QTest>

namespace ReaderStatus = kavrel::sim::ReaderStatus;
using kavrel::card::Key;
using kavrel::sim::Card;
using kavrel::sim::FaultyModule;
using kavrel::sim::Handled;
using kavrel::sim::IsCardCommand;
using kavrel::sim::ModuleFaults;
using kavrel::sim::ModuleHandled;
using kavrel::sim::ReaderIdentity;

Q_DECLARE_METATYPE(ModuleFaults)

namespace {

const ReaderIdentity Identity{"SN123456", "VERSION 16 CHARS"};
const QByteArray Uid = QByteArray::fromHex("CAFE0102");
const QByteArray KeyText = "FFFFFFFFFFFF";
const Key AnyKey = KeyOf(KeyText);
const QByteArray OtherKey = "A0A1A2A3A4A5";
const QByteArray Data = "00112233445566778899AABBCCDDEEFF";
// Access bytes whose two copies disagree: a real write locks the sector.
const QByteArray InconsistentTail = "AD8522DFCEBBCADDBACE";

// For each of count G commands on a card in the field: whether it found no card.
QList<bool> misses(FaultyModule &module, int count)
{
    Card card(Uid);
    QList<bool> missed;
    for (int i = 0; i < count; ++i)
        missed.append(module.handle("G", Identity, &card).handled.reply.status == ReaderStatus::NoCard);
    return missed;
}

ModuleFaults flaky(int percent, quint32 seed)
{
    ModuleFaults faults;
    faults.flakyFieldPercent = percent;
    faults.seed = seed;
    return faults;
}

} // namespace

// The card module's faults, command by command: a field that misses the card,
// writes that are confirmed and not kept, and the time card commands take.
class SimModuleTest : public QObject {
    Q_OBJECT

private slots:
    void flakyFieldRepeatsWithItsSeed_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("fewest"); // misses out of 1000
        QTest::addColumn<int>("most");
        QTest::newRow("0: never") << 0 << 0 << 0;
        QTest::newRow("30") << 30 << 250 << 350;
        QTest::newRow("100: always") << 100 << 1000 << 1000;
    }
    void flakyFieldRepeatsWithItsSeed()
    {
        QFETCH(int, percent);
        QFETCH(int, fewest);
        QFETCH(int, most);
        FaultyModule first(flaky(percent, 7));
        FaultyModule again(flaky(percent, 7));
        const QList<bool> missed = misses(first, 1000);
        QCOMPARE(misses(again, 1000), missed);
        const auto count = missed.count(true);
        QVERIFY2(count >= fewest && count <= most, qPrintable(QString::number(count)));
        if (percent > 0 && percent < 100) {
            FaultyModule other(flaky(percent, 8));
            QVERIFY(misses(other, 1000) != missed);
        }
    }

    // Only card commands look for the card; a malformed one is refused as such.
    void flakyFieldMissesOnlyForCardCommands_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("S") << QByteArray("S") << QByteArray("SSN123456");
        QTest::newRow("V") << QByteArray("V") << QByteArray("VVERSION 16 CHARS");
        QTest::newRow("G") << QByteArray("G") << QByteArray("G01");
        QTest::newRow("H60") << "H60" + KeyText + "04" << QByteArray("H01");
        QTest::newRow("I60") << "I60" + KeyText + "04" + Data << QByteArray("I01");
        QTest::newRow("N60") << "N60" + KeyText + "01" << QByteArray("N01");
        QTest::newRow("O60") << "O60" + KeyText + "0103" << QByteArray("O01");
        QTest::newRow("malformed H") << QByteArray("H60") << QByteArray("H05");
    }
    void flakyFieldMissesOnlyForCardCommands()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, reply);
        FaultyModule module(flaky(100, 1));
        Card card(Uid);
        const QByteArray before = card.image();
        const ModuleHandled handled = module.handle(body, Identity, &card);
        QCOMPARE(handled.handled.reply.body(), reply);
        QCOMPARE(card.image(), before);
        QCOMPARE(handled.fault.isEmpty(), reply.endsWith("05") || !IsCardCommand(body));
    }

    // A dropped write answers exactly as the real one, refusals included, and
    // leaves the card as it was; writes to other blocks still take.
    void droppedWriteAnswersAsWrittenAndKeepsTheCard_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("data block") << "I60" + KeyText + "04" + Data << true;
        QTest::newRow("trailer that would lock its sector")
            << "I60" + KeyText + "07" + KeyText + InconsistentTail << true;
        QTest::newRow("trailer with a new key A") << "I60" + KeyText + "07" + OtherKey + "FF078069FFFFFFFFFFFF" << true;
        QTest::newRow("wrong key: refused as for real") << "I60" + OtherKey + "04" + Data << false;
        QTest::newRow("block 0: refused as for real") << "I60" + KeyText + "00" + Data << false;
        QTest::newRow("a block whose writes take") << "I60" + KeyText + "05" + Data << false;
    }
    void droppedWriteAnswersAsWrittenAndKeepsTheCard()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, dropped);
        ModuleFaults faults;
        faults.droppedWriteBlocks = {0, 4, 7};
        FaultyModule module(faults);
        Card card(Uid);
        Card real(Uid);
        const Handled written = HandleCommand(body, Identity, &real);
        const ModuleHandled handled = module.handle(body, Identity, &card);
        QCOMPARE(handled.handled.reply.body(), written.reply.body());
        QVERIFY(handled.handled.warning.isEmpty());
        QCOMPARE(handled.fault.startsWith("write dropped"), dropped);
        const bool realWriteTook = real.image() != Card(Uid).image();
        QCOMPARE(card.image(), realWriteTook && !dropped ? real.image() : Card(Uid).image());
        QCOMPARE(realWriteTook, dropped || body.mid(15, 2) == "05");
    }

    void cardTime_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("cardPresent");
        QTest::addColumn<int>("ms");
        QTest::newRow("S") << QByteArray("S") << true << 0;
        QTest::newRow("V") << QByteArray("V") << true << 0;
        QTest::newRow("G") << QByteArray("G") << true << 250;
        QTest::newRow("G, no card") << QByteArray("G") << false << 250;
        QTest::newRow("H60") << "H60" + KeyText + "04" << true << 250;
        QTest::newRow("H60, wrong key") << "H60" + OtherKey + "04" << true << 250;
        QTest::newRow("I60") << "I60" + KeyText + "04" + Data << true << 250;
        QTest::newRow("N60") << "N60" + KeyText + "01" << true << 250;
        QTest::newRow("O60") << "O60" + KeyText + "0103" << true << 250;
        QTest::newRow("malformed O") << "O60" + KeyText + "0000" << true << 0;
        QTest::newRow("unknown letter") << QByteArray("Z") << true << 0;
    }
    void cardTime()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, cardPresent);
        QFETCH(int, ms);
        ModuleFaults faults;
        faults.cardTimeMs = 250;
        FaultyModule module(faults);
        Card card(Uid);
        const ModuleHandled handled = module.handle(body, Identity, cardPresent ? &card : nullptr);
        QCOMPARE(module.cardTimeMs(handled.handled.reply), ms);
    }

    void noFaultsChangeNothing()
    {
        FaultyModule module(ModuleFaults{});
        Card card(Uid);
        Card real(Uid);
        for (const QByteArray &body : {QByteArray("G"), "I60" + KeyText + "04" + Data, "H60" + KeyText + "04"}) {
            const ModuleHandled handled = module.handle(body, Identity, &card);
            QCOMPARE(handled.handled.reply.body(), HandleCommand(body, Identity, &real).reply.body());
            QVERIFY(handled.fault.isEmpty());
            QCOMPARE(module.cardTimeMs(handled.handled.reply), 0);
        }
        QCOMPARE(card.image(), real.image());
    }
};

QTEST_GUILESS_MAIN(SimModuleTest)
#include "tst_sim_module.moc"
