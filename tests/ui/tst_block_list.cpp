#include "tests/ui/FakeTone.h"
#include "tests/ui/GuardedTestMain.h"
#include "ui/TfrmMain.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QSettings>

using kavrel::app::GuardedApplication;
using kavrel::ui::TfrmMain;

namespace {

QStringList itemsOf(const QComboBox *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items.append(list->itemText(i));
    return items;
}

QStringList blockItems(int count)
{
    QStringList items;
    for (int block = 0; block < count; ++block)
        items.append(QStringLiteral("%1").arg(block, 2, 10, QLatin1Char('0')));
    return items;
}

void pressDown(QWidget *widget, int times)
{
    for (int i = 0; i < times; ++i)
        QTest::keyClick(widget, Qt::Key_Down);
}

} // namespace

class TestBlockList : public QObject {
    Q_OBJECT

    FakeTone tone;
    std::unique_ptr<TfrmMain> form;
    QComboBox *sectors = nullptr;
    QComboBox *blocks = nullptr;
    QComboBox *ports = nullptr;

private slots:
    void init()
    {
        QSettings("TIRAX", "KAVRELConfig").clear();
        form = std::make_unique<TfrmMain>(tone);
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        sectors = form->findChild<QComboBox *>("cmbSector");
        blocks = form->findChild<QComboBox *>("cmbBlock");
        ports = form->findChild<QComboBox *>("cmbPort");
        QVERIFY(sectors && blocks && ports);
    }

    void cleanup() { form.reset(); }

    void startsAsTheFormGivesIt()
    {
        QCOMPARE(sectors->currentText(), QString("01"));
        QCOMPARE(itemsOf(blocks), blockItems(3));
        QCOMPARE(blocks->currentText(), QString("00"));
    }

    void rebuiltAtEveryCloseUp_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("stepsInPopup");
        QTest::addColumn<Qt::Key>("closingKey");
        QTest::addColumn<QString>("sector");
        QTest::addColumn<int>("blockCount");

        QTest::newRow("sector 31 picked") << "cmbSector" << 30 << Qt::Key_Return << "31" << 4;
        QTest::newRow("sector 32 picked") << "cmbSector" << 31 << Qt::Key_Return << "32" << 16;
        QTest::newRow("sector 39 picked") << "cmbSector" << 38 << Qt::Key_Return << "39" << 16;
        QTest::newRow("sector list closed unchanged") << "cmbSector" << 0 << Qt::Key_Escape << "01" << 4;
        QTest::newRow("sector list picks its own item") << "cmbSector" << 0 << Qt::Key_Return << "01" << 4;
        QTest::newRow("port list closed unchanged") << "cmbPort" << 0 << Qt::Key_Escape << "01" << 4;
        QTest::newRow("port list picks port 5") << "cmbPort" << 4 << Qt::Key_Return << "01" << 4;
    }

    void rebuiltAtEveryCloseUp()
    {
        QFETCH(QString, list);
        QFETCH(int, stepsInPopup);
        QFETCH(Qt::Key, closingKey);
        QFETCH(QString, sector);
        QFETCH(int, blockCount);
        pressDown(blocks, 2);
        QCOMPARE(blocks->currentText(), QString("02"));

        auto *dropDown = form->findChild<QComboBox *>(list);
        QTest::keyClick(dropDown, Qt::Key_F4);
        QVERIFY(dropDown->view()->isVisible());
        pressDown(dropDown->view(), stepsInPopup);
        QTest::keyClick(dropDown->view(), closingKey);
        QVERIFY(!dropDown->view()->isVisible());

        QTRY_COMPARE(itemsOf(blocks), blockItems(blockCount));
        QCOMPARE(blocks->currentText(), QString("00"));
        QCOMPARE(sectors->currentText(), sector);
    }

    void portListCloseUpFollowsTheSectorList()
    {
        pressDown(sectors, 34); // "35", by keyboard
        pressDown(blocks, 9);
        QCOMPARE(blocks->currentText(), QString("09"));

        QTest::keyClick(ports, Qt::Key_F4);
        QTest::keyClick(ports->view(), Qt::Key_Escape);

        QTRY_COMPARE(blocks->currentText(), QString("00"));
        QCOMPARE(itemsOf(blocks), blockItems(16));
    }

    void portPickedInTheListIsNotTheOperationsPort()
    {
        QCOMPARE(form->controller().ComPortNo(), 1);
        QTest::keyClick(ports, Qt::Key_F4);
        pressDown(ports->view(), 6);
        QTest::keyClick(ports->view(), Qt::Key_Return);
        QTRY_COMPARE(itemsOf(blocks), blockItems(4));
        QCOMPARE(ports->currentText(), QString("7"));
        QCOMPARE(form->controller().ComPortNo(), 1);
    }

    void rebuiltWhenTheKeysChangeTheSector_data()
    {
        QTest::addColumn<QList<Qt::Key>>("keys");
        QTest::addColumn<QString>("sector");
        QTest::addColumn<int>("blockCount");
        QTest::newRow("down to 02") << QList<Qt::Key>{Qt::Key_Down} << "02" << 4;
        QTest::newRow("end to 39") << QList<Qt::Key>{Qt::Key_End} << "39" << 16;
        QTest::newRow("end then home to 00") << QList<Qt::Key>{Qt::Key_End, Qt::Key_Home} << "00" << 4;
        QTest::newRow("end then up to 38") << QList<Qt::Key>{Qt::Key_End, Qt::Key_Up} << "38" << 16;
    }

    void rebuiltWhenTheKeysChangeTheSector()
    {
        QFETCH(QList<Qt::Key>, keys);
        QFETCH(QString, sector);
        QFETCH(int, blockCount);
        pressDown(blocks, 2);
        for (Qt::Key key : keys)
            QTest::keyClick(sectors, key);
        QCOMPARE(sectors->currentText(), sector);
        QCOMPARE(itemsOf(blocks), blockItems(blockCount));
        QCOMPARE(blocks->currentText(), QString("00"));
    }

    void blockNeverLiesBeyondItsSector()
    {
        QTest::keyClick(sectors, Qt::Key_End);
        QTest::keyClick(blocks, Qt::Key_End);
        QCOMPARE(blocks->currentText(), QString("15"));
        QTest::keyClick(sectors, Qt::Key_Home);
        QCOMPARE(itemsOf(blocks), blockItems(4));
        QCOMPARE(blocks->currentText(), QString("00"));
    }
};

KAVREL_GUARDED_TEST_MAIN(TestBlockList)
#include "tst_block_list.moc"
