#include "link/Frame.h"
#include "tests/support/PtyPeer.h"
#include "tests/ui/FakeTone.h"
#include "tests/ui/FormDriver.h"
#include "tests/ui/GuardedTestMain.h"
#include "ui/TfrmMain.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>

#include <memory>

using kavrel::app::GuardedApplication;
using kavrel::link::ReplyFrame;
using kavrel::ui::TfrmMain;

// One operation at a time, whatever starts it; and the keyboard focus goes
// back to the button that started it.
class TestOneOperation : public QObject {
    Q_OBJECT

    FakeTone tone;
    std::unique_ptr<TfrmMain> form;
    std::unique_ptr<PtyPeer> reader;

    QPushButton *button(const char *name) const { return form->findChild<QPushButton *>(name); }

    QStringList lines() const
    {
        QStringList texts;
        const auto *list = form->findChild<QListWidget *>("lstState");
        for (int i = 0; i < list->count(); ++i)
            texts.append(list->item(i)->text());
        return texts;
    }

    // Links to a reader that answers S and V, then stays silent.
    void link()
    {
        reader->queue({ReplyFrame("S12345678")});
        reader->queue({ReplyFrame("VKAVREL-M1 V1.00")});
        QVERIFY(ClickAndWait(*form, "btnLink"));
        QCOMPARE(tone.calls, (QList<FakeTone::Call>{{1000, 300}}));
        tone.calls.clear();
    }

private slots:
    void init()
    {
        QSettings("TIRAX", "KAVRELConfig").clear();
        tone = FakeTone();
        reader = std::make_unique<PtyPeer>();
        QVERIFY(reader->useAsComPort(1));
        form = std::make_unique<TfrmMain>(tone);
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    void cleanup()
    {
        form.reset();
        reader.reset();
    }

    // An access key animates its button's click, which arrives a moment
    // later: here inside Read card ID, which waits on a silent reader.
    void accessKeysPressedBeforeAnOperationStartNothingInsideIt_data()
    {
        QTest::addColumn<QList<Qt::Key>>("keys");
        QTest::newRow("Alt+R") << QList<Qt::Key>{Qt::Key_R};
        QTest::newRow("Alt+E") << QList<Qt::Key>{Qt::Key_E};
        QTest::newRow("Alt+L, Alt+W, Alt+K") << QList<Qt::Key>{Qt::Key_L, Qt::Key_W, Qt::Key_K};
    }

    void accessKeysPressedBeforeAnOperationStartNothingInsideIt()
    {
        QFETCH(QList<Qt::Key>, keys);
        link();
        const qsizetype requestsBefore = reader->requests().size();

        QSignalSpy ended(form.get(), &TfrmMain::operationEnded);
        for (Qt::Key key : keys)
            QTest::keyClick(form.get(), key, Qt::AltModifier);
        QTest::mouseClick(button("btnCard"), Qt::LeftButton);
        QVERIFY(WaitForEnds(ended));

        QCOMPARE(tone.calls, (QList<FakeTone::Call>{{300, 300}}));
        QCOMPARE(lines(), QStringList{"Error!"});
        QVERIFY(form->isVisible());
        QCOMPARE(form->controller().openPortNo(), 1);
        // Nothing comes of the dropped clicks later either.
        QTest::qWait(400);
        QCOMPARE(tone.calls.size(), 1);
        QCOMPARE(reader->requests().size(), requestsBefore + 1);
        QVERIFY(reader->requests().constLast().startsWith("\x01G"));
        QVERIFY(form->isVisible());
    }

    // A key pressed at the operation's first message point finds the
    // buttons disabled.
    void accessKeysDuringAnOperationStartNothing()
    {
        link();
        const qsizetype requestsBefore = reader->requests().size();
        QMetaObject::invokeMethod(
            form.get(),
            [this] {
                for (Qt::Key key : {Qt::Key_R, Qt::Key_C, Qt::Key_E, Qt::Key_L})
                    QTest::keyClick(form.get(), key, Qt::AltModifier);
            },
            Qt::QueuedConnection);
        QSignalSpy ended(form.get(), &TfrmMain::operationEnded);
        QTest::keyClick(form.get(), Qt::Key_W, Qt::AltModifier);
        QVERIFY(WaitForEnds(ended));
        QTest::qWait(400);

        QCOMPARE(tone.calls, (QList<FakeTone::Call>{{300, 300}}));
        QCOMPARE(lines(), QStringList{"Error"});
        QCOMPARE(reader->requests().size(), requestsBefore + 1);
        QVERIFY(reader->requests().constLast().startsWith("\x01I60"));
        QVERIFY(form->isVisible());
    }

    void focusGoesBackToTheButtonThatStartedTheOperation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("byAccessKey");
        QTest::newRow("Card, mouse") << "btnCard" << false;
        QTest::newRow("Read, Alt+R") << "btnRead" << true;
        QTest::newRow("Link, mouse") << "btnLink" << false;
    }

    void focusGoesBackToTheButtonThatStartedTheOperation()
    {
        QFETCH(QString, name);
        QFETCH(bool, byAccessKey);
        link();
        QPushButton *started = form->findChild<QPushButton *>(name);
        form->findChild<QComboBox *>("cmbSector")->setFocus();
        QSignalSpy ended(form.get(), &TfrmMain::operationEnded);
        if (byAccessKey)
            QTest::keyClick(form.get(), started->text().at(started->text().indexOf('&') + 1).toLatin1(),
                            Qt::AltModifier);
        else
            QTest::mouseClick(started, Qt::LeftButton);
        QVERIFY(WaitForEnds(ended));
        QCOMPARE(tone.calls.size(), 1);
        QCOMPARE(QApplication::focusWidget(), started);
    }

    void aDropDownClosedByTheApplicationCountsAsACloseUp_data()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("sector list") << "cmbSector";
        QTest::newRow("port list") << "cmbPort";
    }

    void aDropDownClosedByTheApplicationCountsAsACloseUp()
    {
        QFETCH(QString, list);
        auto *blocks = form->findChild<QComboBox *>("cmbBlock");
        blocks->setCurrentIndex(2);
        auto *combo = form->findChild<QComboBox *>(list);
        combo->showPopup();
        QWidget *popup = combo->view()->window();
        QVERIFY(popup->isVisible());
        // What the application does to open popups when it loses the focus.
        popup->close();
        QTRY_COMPARE(blocks->currentText(), QString("00"));
        QCOMPARE(blocks->count(), 4);
    }
};

KAVREL_GUARDED_TEST_MAIN(TestOneOperation)
#include "tst_one_operation.moc"
