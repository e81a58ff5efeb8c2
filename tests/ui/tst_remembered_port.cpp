#include "tests/ui/AnsweringReader.h"
#include "tests/ui/FakeTone.h"
#include "tests/ui/FormDriver.h"
#include "tests/ui/GuardedTestMain.h"
#include "ui/TfrmMain.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSettings>

using kavrel::app::GuardedApplication;
using kavrel::ui::TfrmMain;

namespace {

QSettings settingsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "TIRAX", "KAVRELConfig");
}

} // namespace

class TestRememberedPort : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QSettings file = settingsFile();
        file.clear();
        file.sync();
        QFile::remove(file.fileName());
    }

    void portListShowsTheRememberedPort_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("comPortNo");
        QTest::addColumn<int>("selected");
        QTest::newRow("nothing stored") << QVariant() << 1 << 0;
        QTest::newRow("7") << QVariant(7) << 7 << 6;
        QTest::newRow("20") << QVariant(20) << 20 << 19;
        QTest::newRow("1") << QVariant(1) << 1 << 0;
        QTest::newRow("0") << QVariant(0) << 0 << -1;
        QTest::newRow("21") << QVariant(21) << 21 << -1;
        QTest::newRow("negative") << QVariant(-3) << -3 << -1;
        QTest::newRow("lowest integer") << QVariant(std::numeric_limits<int>::min()) << std::numeric_limits<int>::min()
                                        << -1;
        QTest::newRow("a text") << QVariant("COM7") << 1 << 0;
        QTest::newRow("a fraction") << QVariant("7.5") << 1 << 0;
    }

    void portListShowsTheRememberedPort()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, comPortNo);
        QFETCH(int, selected);
        if (stored.isValid())
            settingsFile().setValue("ScanCommNo", stored);

        FakeTone tone;
        TfrmMain form(tone);
        auto *ports = form.findChild<QComboBox *>("cmbPort");
        QVERIFY(ports);
        QCOMPARE(form.controller().ComPortNo(), comPortNo);
        QCOMPARE(ports->currentIndex(), selected);
        QCOMPARE(ports->currentText(), selected < 0 ? QString() : QString::number(selected + 1));
    }

    void otherValuesInTheFileDoNotCount()
    {
        settingsFile().setValue("Ports/COM3", "/dev/ttyUSB0");
        FakeTone tone;
        TfrmMain form(tone);
        QCOMPARE(form.controller().ComPortNo(), 1);
    }

    void savedPortIsShownAtTheNextStart()
    {
        FakeTone tone;
        {
            AnsweringReader reader;
            TfrmMain first(tone, reader.access());
            first.findChild<QComboBox *>("cmbPort")->setCurrentIndex(3);
            QVERIFY(ClickAndWait(first, "btnLink"));
        }
        TfrmMain next(tone);
        QCOMPARE(next.controller().ComPortNo(), 4);
        QCOMPARE(next.findChild<QComboBox *>("cmbPort")->currentText(), QString("4"));
    }

    void keyFieldsStartWithTheDefaultKey_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing stored") << QVariant() << "FFFFFFFFFFFF";
        QTest::newRow("a key") << QVariant("A0A1A2A3A4A5") << "A0A1A2A3A4A5";
        QTest::newRow("lower case") << QVariant("a0a1a2a3a4a5") << "A0A1A2A3A4A5";
        QTest::newRow("too short") << QVariant("A0A1A2") << "FFFFFFFFFFFF";
        QTest::newRow("not hexadecimal") << QVariant("A0A1A2A3A4AZ") << "FFFFFFFFFFFF";
    }

    void keyFieldsStartWithTheDefaultKey()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        if (stored.isValid())
            settingsFile().setValue("DefaultKey", stored);

        FakeTone tone;
        TfrmMain form(tone);
        QCOMPARE(form.findChild<QLineEdit *>("edKey")->text(), shown);
        QCOMPARE(form.findChild<QLineEdit *>("edWKey")->text(), shown);
        QCOMPARE(form.controller().settings().defaultKey, shown);
    }

    void trailerTailIsKeptForTheOperations_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("tail");
        QTest::newRow("nothing stored") << QVariant() << "FF0780AAFFFFFFFFFFFF";
        QTest::newRow("a tail") << QVariant("FF078069FFFFFFFFFFFF") << "FF078069FFFFFFFFFFFF";
        QTest::newRow("too long") << QVariant("FF078069FFFFFFFFFFFF00") << "FF0780AAFFFFFFFFFFFF";
    }

    void trailerTailIsKeptForTheOperations()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, tail);
        if (stored.isValid())
            settingsFile().setValue("TrailerTail", stored);
        FakeTone tone;
        TfrmMain form(tone);
        QCOMPARE(form.controller().settings().trailerTail, tail);
    }
};

KAVREL_GUARDED_TEST_MAIN(TestRememberedPort)
#include "tst_remembered_port.moc"
