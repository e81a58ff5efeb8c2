#include "link/OpenFailureCause.h"
#include "tests/support/KavrelNamespaces.h"
#include "tests/support/PtyPeer.h"
#include "tests/ui/FakeTone.h"
#include "tests/ui/GuardedTestMain.h"
#include "tests/ui/SilentPort.h"
#include "ui/CloseOnSignals.h"
#include "ui/TfrmMain.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QSettings>
#include <QWindow>

#include <csignal>

// Every way of closing the window closes the port, and none needs one open.
class TestWindowClosing : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QSettings("TIRAX", "KAVRELConfig").clear();
    }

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
        SilentDevices devices;
        FakeTone tone;
        TfrmMain form(tone, devices.access());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.ComPortNo = 3;
        if (portOpen)
            QVERIFY(form.OpenComPort().ok());
        QCOMPARE(form.OpenPortNo(), portOpen ? 3 : 0);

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
        QCOMPARE(form.OpenPortNo(), 0);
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
        form.ComPortNo = 2;
        QVERIFY(form.OpenComPort().ok());
        QVERIFY(!PortLockHolder(reader.slavePath()).isEmpty());

        QCOMPARE(std::raise(signalNo), 0);

        QTRY_VERIFY(!form.isVisible());
        QCOMPARE(form.OpenPortNo(), 0);
        QCOMPARE(PortLockHolder(reader.slavePath()), QString());
        QVERIFY(tone.calls.isEmpty());
    }

    void startUpOpensNoPort()
    {
        SilentDevices devices;
        QSettings("TIRAX", "KAVRELConfig").setValue("ScanCommNo", 4);
        FakeTone tone;
        TfrmMain form(tone, devices.access());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(devices.opened, 0);
        QCOMPARE(form.OpenPortNo(), 0);
    }
};

KAVREL_GUARDED_TEST_MAIN(TestWindowClosing)
#include "tst_window_closing.moc"
