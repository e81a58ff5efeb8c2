#include "config/Settings.h"
#include "link/Frame.h"
#include "sim/EmulatorServer.h"
#include "tests/support/PtyPeer.h"
#include "tests/ui/FakeTone.h"
#include "tests/ui/FormDriver.h"
#include "tests/ui/GuardedTestMain.h"
#include "ui/TfrmMain.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <memory>

using kavrel::app::GuardedApplication;
using kavrel::config::SetPortPathSetting;
using kavrel::link::ReplyFrame;
using kavrel::sim::EmulatorOptions;
using kavrel::sim::EmulatorServer;
using kavrel::ui::TfrmMain;

namespace {

const QString ConsistentTail = "FF078069FFFFFFFFFFFF";
const QStringList CardButtonNames{"btnCard", "btnRead", "btnWrite", "btnKey", "btnPageRead", "btnMultiSector"};

QSettings settingsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "TIRAX", "KAVRELConfig");
}

QByteArray hexBlock(const QString &digits)
{
    return QByteArray::fromHex(digits.toLatin1());
}

} // namespace

// The real window against the real emulator on a pseudo-terminal, one run per
// operation and outcome.
class OperationsEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<EmulatorServer> server;
    std::unique_ptr<TfrmMain> form;
    FakeTone tone;
    QMutex logMutex;
    int requestsSeen = 0;
    QString lastRequest;

    template<typename T>
    T *control(const QString &name) const
    {
        T *found = form->findChild<T *>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }

    QStringList lines() const
    {
        QStringList texts;
        const QListWidget *list = control<QListWidget>("lstState");
        for (int i = 0; i < list->count(); ++i)
            texts.append(list->item(i)->text());
        return texts;
    }

    void choose(const QString &list, const QString &item)
    {
        QComboBox *combo = control<QComboBox>(list);
        const int index = combo->findText(item);
        QVERIFY2(index >= 0, qPrintable(item));
        combo->setCurrentIndex(index);
    }

    // Opens and closes a list's drop-down, as the operator does.
    void closeUp(const QString &list)
    {
        QComboBox *combo = control<QComboBox>(list);
        combo->showPopup();
        combo->hidePopup();
        QCoreApplication::processEvents();
    }

    void type(const QString &field, const QString &text)
    {
        QLineEdit *edit = control<QLineEdit>(field);
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    void click(const QString &button)
    {
        tone.calls.clear();
        QVERIFY(ClickAndWait(*form, qPrintable(button)));
    }

    int requests()
    {
        QMutexLocker lock(&logMutex);
        return requestsSeen;
    }

    void startForm()
    {
        form = std::make_unique<TfrmMain>(tone);
        form->show();
    }

    // One tone of the outcome, the arrow back, Link and Exit usable, the card
    // buttons as a link left them.
    void expectEnd(int toneHz, bool linked)
    {
        QCOMPARE(tone.calls, (QList<FakeTone::Call>{{toneHz, 300}}));
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(control<QPushButton>("btnLink")->isEnabled());
        QVERIFY(control<QPushButton>("btnExit")->isEnabled());
        for (const QString &name : CardButtonNames)
            QVERIFY2(control<QPushButton>(name)->isEnabled() == linked, qPrintable(name));
    }

    void link()
    {
        click("btnLink");
        QCOMPARE(tone.calls, (QList<FakeTone::Call>{{1000, 300}}));
    }

private slots:
    void init()
    {
        settingsFile().clear();
        requestsSeen = 0;
        EmulatorOptions options;
        options.frameLog = [this](const QString &line) {
            QMutexLocker lock(&logMutex);
            if (line.section(' ', 1, 1) == "in") {
                ++requestsSeen;
                lastRequest = line;
            }
        };
        server = std::make_unique<EmulatorServer>(options);
        QVERIFY(server->start());
        QVERIFY(SetPortPathSetting(1, server->slavePath()));
        startForm();
    }
    void cleanup()
    {
        form.reset();
        server.reset();
    }

    void linkShowsSerialNumberAndVersionAndRemembersThePort()
    {
        QVERIFY(SetPortPathSetting(4, server->slavePath()));
        choose("cmbPort", "4");
        click("btnLink");
        QCOMPARE(lines(),
                 (QStringList{"Link Device COM Port = [ 4 ]", "Link Device COM Port = [ 4 ] ..... OK",
                              "Reader S/N = [ M1000001 ] ..... OK", "Reader Version = [ KAVREL-M1 SIM1.0 ] ..... OK"}));
        expectEnd(1000, true);
        QCOMPARE(settingsFile().value("ScanCommNo").toInt(), 4);
    }

    void linkFailsWhenTheSerialNumberIsRefused()
    {
        server->setFaults({.badChecksum = true});
        click("btnLink");
        QCOMPARE(lines(), (QStringList{"Link Device COM Port = [ 1 ]", "Error!"}));
        expectEnd(300, false);
        QVERIFY(!settingsFile().contains("ScanCommNo"));
    }

    void linkSucceedsWithoutAVersion()
    {
        PtyPeer reader;
        QVERIFY(reader.useAsComPort(2));
        reader.queue({ReplyFrame("S12345678")});
        choose("cmbPort", "2");
        click("btnLink");
        QCOMPARE(lines(),
                 (QStringList{"Link Device COM Port = [ 2 ]", "Link Device COM Port = [ 2 ] ..... OK",
                              "Reader S/N = [ 12345678 ] ..... OK"}));
        expectEnd(1000, true);
        form->close();
    }

    void linkToAPortThatDoesNotOpen()
    {
        QVERIFY(SetPortPathSetting(9, "/dev/kavrel-no-such-port"));
        choose("cmbPort", "9");
        click("btnLink");
        QCOMPARE(lines(), QStringList{"Error!"});
        expectEnd(300, false);
        QCOMPARE(form->controller().ComPortNo(), 9);
    }

    void failedLinkAfterASuccessfulOneTakesTheLinkBack()
    {
        link();
        server->setFaults({.noReply = true});
        click("btnLink");
        QCOMPARE(lines(), (QStringList{"Link Device COM Port = [ 1 ]", "Error!"}));
        expectEnd(300, false);
        QCOMPARE(settingsFile().value("ScanCommNo").toInt(), 1);
    }

    void cardIdWithAndWithoutACard()
    {
        link();
        click("btnCard");
        QCOMPARE(lines(), QStringList{"Read ID Data = [ 1A2B3C4D ] ..... OK"});
        QCOMPARE(control<QLineEdit>("edID")->text(), QString("1A2B3C4D"));
        expectEnd(1000, true);

        server->setCardPresent(false);
        click("btnCard");
        QCOMPARE(lines(), QStringList{"No Card ..... OK"});
        QCOMPARE(control<QLineEdit>("edID")->text(), QString());
        expectEnd(1000, true);
    }

    void writeThenReadABlock_data()
    {
        QTest::addColumn<QString>("sector");
        QTest::addColumn<QString>("block");
        QTest::addColumn<int>("address");
        QTest::newRow("sector 1, block 2") << "01"
                                           << "02" << 6;
        QTest::newRow("sector 35, block 7") << "35"
                                            << "07" << 183;
    }
    void writeThenReadABlock()
    {
        QFETCH(QString, sector);
        QFETCH(QString, block);
        QFETCH(int, address);
        link();
        choose("cmbSector", sector);
        choose("cmbBlock", block);
        type("edWrite", "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
        const QString data = "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF";

        click("btnWrite");
        QCOMPARE(lines(), QStringList{"Write Block Data = [ " + data + " ] ..... OK"});
        expectEnd(1000, true);
        QCOMPARE(server->block(address), hexBlock(data));

        click("btnRead");
        QCOMPARE(lines(), QStringList{"Read Block Data = [ " + data + " ] ..... OK"});
        QCOMPARE(control<QLineEdit>("edRead")->text(), data);
        expectEnd(1000, true);
    }

    void readWithAWrongKeyFails()
    {
        link();
        type("edKey", "A0A1A2A3A4A5");
        click("btnRead");
        QCOMPARE(lines(), QStringList{"Error!"});
        QCOMPARE(control<QLineEdit>("edRead")->text(), QString());
        expectEnd(300, true);
    }

    void keyChangeThenReadWithTheNewKeyOnly()
    {
        settingsFile().setValue("TrailerTail", ConsistentTail);
        startForm();
        link();
        type("edWKey", "A0A1A2A3A4A5");
        click("btnKey");
        QCOMPARE(lines(), QStringList{"Write Key Data = [ A0A1A2A3A4A5 ] ..... OK"});
        expectEnd(1000, true);
        QCOMPARE(server->block(7), hexBlock("A0A1A2A3A4A5" + ConsistentTail));

        click("btnRead");
        QCOMPARE(lines(), QStringList{"Error!"});
        expectEnd(300, true);

        type("edKey", "A0A1A2A3A4A5");
        click("btnRead");
        QCOMPARE(lines(), QStringList{"Read Block Data = [ " + QString(32, '0') + " ] ..... OK"});
        expectEnd(1000, true);
    }

    void writesThatWouldPutWrongBytesOnTheCardAreRefused_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("block write, short key") << "btnWrite"
                                                << "edKey"
                                                << "FFFFFFFFFF"
                                                << "Key must be 12 hexadecimal digits!";
        QTest::newRow("block write, short data") << "btnWrite"
                                                 << "edWrite"
                                                 << "0001"
                                                 << "Data must be 32 hexadecimal digits!";
        QTest::newRow("block write, data not hexadecimal") << "btnWrite"
                                                           << "edWrite"
                                                           << "000102030405060708091011121314XY"
                                                           << "Data must be 32 hexadecimal digits!";
        QTest::newRow("key write, short new key") << "btnKey"
                                                  << "edWKey"
                                                  << "A0A1"
                                                  << "New key must be 12 hexadecimal digits!";
    }
    void writesThatWouldPutWrongBytesOnTheCardAreRefused()
    {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, line);
        link();
        if (!field.isEmpty())
            type(field, text);
        const QByteArray cardBefore = server->card().image();
        const int requestsBefore = requests();
        click(button);
        QCOMPARE(lines(), QStringList{line});
        expectEnd(300, true);
        QCOMPARE(requests(), requestsBefore);
        QCOMPARE(server->card().image(), cardBefore);
    }

    // The card reads key A back as zeros, and key B too where the new access
    // bits hide it: a trailer write that worked is shown as done.
    void trailerWriteIsJudgedOnWhatTheCardReadsBack_data()
    {
        QTest::addColumn<QString>("data");
        QTest::newRow("transport access bits") << "A0A1A2A3A4A5FF078069B0B1B2B3B4B5";
        QTest::newRow("key B hidden from key A") << "A0A1A2A3A4A57F078869B0B1B2B3B4B5";
    }
    void trailerWriteIsJudgedOnWhatTheCardReadsBack()
    {
        QFETCH(QString, data);
        link();
        closeUp("cmbSector");
        choose("cmbBlock", "03");
        type("edWrite", data);
        click("btnWrite");
        QCOMPARE(lines(), QStringList{"Write Block Data = [ " + data + " ] ..... OK"});
        expectEnd(1000, true);
        QCOMPARE(server->block(7), hexBlock(data));
    }

    void trailerBlockWithInconsistentAccessBytesIsRefused()
    {
        link();
        closeUp("cmbSector");
        choose("cmbBlock", "03");
        const QByteArray trailerBefore = server->block(7);
        const int requestsBefore = requests();
        click("btnWrite");
        QCOMPARE(lines(), QStringList{"Access bits [ 060708 ] would lock the sector!"});
        expectEnd(300, true);
        QCOMPARE(requests(), requestsBefore);
        QCOMPARE(server->block(7), trailerBefore);
    }

    // The shipped tail is the transport configuration it describes, so a key
    // write works out of the box; a tail set in the settings file still wins
    // and is still refused when its access bytes would lock the sector.
    void keyWriteWithTheDefaultTailGoesThroughAndAnInconsistentTailIsRefused()
    {
        link();
        type("edWKey", "A0A1A2A3A4A5");
        click("btnKey");
        QCOMPARE(lines(), QStringList{"Write Key Data = [ A0A1A2A3A4A5 ] ..... OK"});
        expectEnd(1000, true);
        {
            QMutexLocker lock(&logMutex);
            QVERIFY2(lastRequest.contains("<SOH>I60FFFFFFFFFFFF07A0A1A2A3A4A5FF0780AAFFFFFFFFFFFF"),
                     qPrintable(lastRequest));
        }
        QCOMPARE(server->block(7),
                 hexBlock("A0A1A2A3A4A5"
                          "FF0780AA"
                          "FFFFFFFFFFFF"));

        settingsFile().setValue("TrailerTail", "AD8522DFCEBBCADDBACE");
        startForm();
        link();
        const QByteArray cardBefore = server->card().image();
        const int requestsBefore = requests();
        click("btnKey");
        QCOMPARE(lines(), QStringList{"Access bits [ AD8522 ] would lock the sector!"});
        expectEnd(300, true);
        QCOMPARE(requests(), requestsBefore);
        QCOMPARE(server->card().image(), cardBefore);
    }

    void readSector_data()
    {
        QTest::addColumn<QString>("sector");
        QTest::addColumn<QString>("sectorText");
        QTest::addColumn<int>("firstBlock");
        QTest::addColumn<int>("blocks");
        QTest::newRow("sector 1") << "01"
                                  << "01" << 4 << 3;
        QTest::newRow("sector 35") << "35"
                                   << "23" << 176 << 15;
    }
    void readSector()
    {
        QFETCH(QString, sector);
        QFETCH(QString, sectorText);
        QFETCH(int, firstBlock);
        QFETCH(int, blocks);
        link();
        choose("cmbStart", sector);
        click("btnPageRead");
        QStringList expected{"Read Sector = [ " + sectorText + " ] ..... OK"};
        for (int n = 0; n < blocks; ++n)
            expected << QStringLiteral("Read Block %1 Data = [ %2 ] ..... OK")
                            .arg(n)
                            .arg(QString::fromLatin1(server->block(firstBlock + n).toHex().toUpper()));
        QCOMPARE(lines(), expected);
        expectEnd(1000, true);
    }

    void readMultipleSectors_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("sectorTexts");
        QTest::newRow("1 sector") << "01"
                                  << "01" << QStringList{"01"};
        QTest::newRow("2 sectors") << "01"
                                   << "02" << QStringList{"01", "02"};
        QTest::newRow("10 sectors from 22")
            << "22"
            << "10" << QStringList{"16", "17", "18", "19", "1A", "1B", "1C", "1D", "1E", "1F"};
    }
    void readMultipleSectors()
    {
        QFETCH(QString, first);
        QFETCH(QString, count);
        QFETCH(QStringList, sectorTexts);
        link();
        // Data in the first block of each sector of the run, to see the order.
        type("edWrite", "0123456789ABCDEF0123456789ABCDEF");
        choose("cmbSector", first);
        click("btnWrite");
        choose("cmbStart", first);
        choose("cmbNo", count);
        click("btnMultiSector");

        const QStringList got = lines();
        QCOMPARE(got.size(), 4 * sectorTexts.size());
        for (int i = 0; i < sectorTexts.size(); ++i) {
            const int firstBlock = 4 * (first.toInt() + i);
            QCOMPARE(got[4 * i], "Read Sector = [ " + sectorTexts[i] + " ] ..... OK");
            for (int b = 0; b < 3; ++b)
                QCOMPARE(got[4 * i + 1 + b],
                         QStringLiteral("Read Block %1 Data = [ %2 ] ..... OK")
                             .arg(b)
                             .arg(QString::fromLatin1(server->block(firstBlock + b).toHex().toUpper())));
        }
        QCOMPARE(got[1], QString("Read Block 0 Data = [ 0123456789ABCDEF0123456789ABCDEF ] ..... OK"));
        expectEnd(1000, true);
    }

    void runsBeyondSector31AreRefusedBeforeThePort_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("count");
        QTest::newRow("23 + 10") << "23"
                                 << "10";
        QTest::newRow("31 + 2") << "31"
                                << "2";
    }
    void runsBeyondSector31AreRefusedBeforeThePort()
    {
        QFETCH(QString, first);
        QFETCH(QString, count);
        link();
        choose("cmbStart", first);
        choose("cmbNo", count.rightJustified(2, '0'));
        QStringList linesAtTone;
        tone.onBeep = [&] { linesAtTone = lines(); };
        const int requestsBefore = requests();
        click("btnMultiSector");
        tone.onBeep = nullptr;
        QCOMPARE(linesAtTone, QStringList());
        QCOMPARE(lines(), QStringList{"Test program not support!"});
        expectEnd(300, true);
        QCOMPARE(requests(), requestsBefore);
    }
};

KAVREL_GUARDED_TEST_MAIN(OperationsEndToEnd)
#include "tst_operations_e2e.moc"
