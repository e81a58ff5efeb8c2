#include "link/Frame.h"
#include "link/OpenFailureCause.h"
#include "tests/support/PtyPeer.h"
#include "tests/ui/AnsweringReader.h"
#include "tests/ui/FakeTone.h"
#include "tests/ui/FormDriver.h"
#include "tests/ui/GuardedTestMain.h"
#include "ui/CloseOnSignals.h"
#include "ui/TfrmMain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QWindow>

#include <csignal>

using kavrel::app::GuardedApplication;
using kavrel::link::PortLockHolder;
using kavrel::link::ReplyFrame;
using kavrel::ui::CloseOnSignals;
using kavrel::ui::TfrmMain;

// Every way of closing the window closes the port, and none needs one open.
class TestWindowClosing : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings("TIRAX", "KAVRELConfig").clear(); }

    void closingClosesThePort_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("portOpen");
        for (const char *way : {"Exit button", "Alt+E", "window manager"}) {
            QTest::addRow("%s, port open", way) << QString(way) << true;
            QTest::addRow("%s, no port", way) << QString(way) << false;
        }
    }

    void closingClosesThePort()
    {
        QFETCH(QString, way);
        QFETCH(bool, portOpen);
        AnsweringReader reader;
        FakeTone tone;
        TfrmMain form(tone, reader.access());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        if (portOpen) {
            form.findChild<QComboBox *>("cmbPort")->setCurrentIndex(2);
            QVERIFY(ClickAndWait(form, "btnLink"));
            tone.calls.clear();
        }
        QCOMPARE(form.controller().openPortNo(), portOpen ? 3 : 0);

        if (way == "Exit button") {
            QTest::mouseClick(form.findChild<QPushButton *>("btnExit"), Qt::LeftButton);
        } else if (way == "Alt+E") {
            // A mnemonic animates the press: the click comes a moment later.
            QTest::keyClick(&form, Qt::Key_E, Qt::AltModifier);
            QTRY_VERIFY(!form.isVisible());
        } else {
            QCloseEvent request;
            QCoreApplication::sendEvent(form.windowHandle(), &request);
        }

        QVERIFY(!form.isVisible());
        QCOMPARE(form.controller().openPortNo(), 0);
        QVERIFY(tone.calls.isEmpty());
    }

    // A logout or Ctrl+C closes the window as Exit does: the port is closed
    // and its lock file goes with it.
    void closingSignalsCloseTheWindowAndThePort_data()
    {
        QTest::addColumn<int>("signalNo");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void closingSignalsCloseTheWindowAndThePort()
    {
        QFETCH(int, signalNo);
        PtyPeer reader;
        QVERIFY(reader.useAsComPort(2));
        FakeTone tone;
        TfrmMain form(tone);
        CloseOnSignals watcher(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        reader.queue({ReplyFrame("S12345678")});
        reader.queue({ReplyFrame("VKAVREL-M1 V1.00")});
        form.findChild<QComboBox *>("cmbPort")->setCurrentIndex(1);
        QVERIFY(ClickAndWait(form, "btnLink"));
        tone.calls.clear();
        QVERIFY(!PortLockHolder(reader.slavePath()).isEmpty());

        QCOMPARE(std::raise(signalNo), 0);

        QTRY_VERIFY(!form.isVisible());
        QCOMPARE(form.controller().openPortNo(), 0);
        QCOMPARE(PortLockHolder(reader.slavePath()), QString());
        QVERIFY(tone.calls.isEmpty());
    }

    void startUpOpensNoPort()
    {
        AnsweringReader reader;
        QSettings("TIRAX", "KAVRELConfig").setValue("ScanCommNo", 4);
        FakeTone tone;
        TfrmMain form(tone, reader.access());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(reader.opens(), 0);
        QCOMPARE(form.controller().openPortNo(), 0);
    }
};

KAVREL_GUARDED_TEST_MAIN(TestWindowClosing)
#include "tst_window_closing.moc"
