#include "config/Settings.h"
#include "link/Frame.h"
#include "link/SerialDevices.h"
#include "sim/Pty.h"
#include "tests/support/PtyPeer.h"
#include "tests/ui/FakeTone.h"
#include "tests/ui/FormDriver.h"
#include "tests/ui/GuardedTestMain.h"
#include "ui/TfrmMain.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using kavrel::app::GuardedApplication;
using kavrel::config::PortPathSetting;
using kavrel::config::SetPortPathSetting;
using kavrel::config::SettingsFilePath;
using kavrel::link::DeviceAccess;
using kavrel::link::OpenSerialReaderPort;
using kavrel::link::ReplyFrame;
using kavrel::sim::Pty;
using kavrel::ui::TfrmMain;

namespace {

QSettings settingsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "TIRAX", "KAVRELConfig");
}

// Every key of the settings file with its value, as the file holds them.
QMap<QString, QString> storedSettings()
{
    QSettings file = settingsFile();
    file.sync();
    QMap<QString, QString> all;
    for (const QString &key : file.allKeys())
        all.insert(key, file.value(key).toString());
    return all;
}

} // namespace

// The port list tells which device each COM number means, and its context
// menu assigns one without editing the settings file by hand.
class TestPortDevices : public QObject {
    Q_OBJECT

    FakeTone tone;
    std::unique_ptr<TfrmMain> form;
    std::unique_ptr<Pty> adapter;
    std::unique_ptr<QTemporaryDir> byId;
    QString stableName;

    QComboBox *ports() const { return form->findChild<QComboBox *>("cmbPort"); }

    QString toolTipOf(int portNo) const { return ports()->itemData(portNo - 1, Qt::ToolTipRole).toString(); }

    // The menu as a right-click (or the menu key) opens it on the list.
    QMenu *openMenu()
    {
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(5, 5), ports()->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(ports(), &request);
        return form->findChild<QMenu *>("mnuPort");
    }

    QAction *action(QMenu *menu, const QString &textStart) const
    {
        for (QAction *candidate : menu->actions()) {
            if (candidate->text().startsWith(textStart))
                return candidate;
        }
        return nullptr;
    }

private slots:
    void init()
    {
        QSettings file = settingsFile();
        file.clear();
        file.sync();
        // A pseudo-terminal stands in for a USB adapter, a link in a folder of
        // our own for its /dev/serial/by-id name.
        adapter = std::make_unique<Pty>();
        QVERIFY(adapter->isOpen());
        byId = std::make_unique<QTemporaryDir>();
        stableName = byId->filePath("usb-Maker_Reader_Adapter_A1B2-if00-port0");
        QVERIFY(QFile::link(adapter->slavePath(), stableName));
    }

    void cleanup()
    {
        form.reset();
        byId.reset();
        adapter.reset();
    }

    void toolTipsTellTheDeviceOfEachPort()
    {
        QVERIFY(SetPortPathSetting(1, adapter->slavePath()));
        QVERIFY(SetPortPathSetting(3, stableName));
        QVERIFY(SetPortPathSetting(5, "/dev/kavrel-no-such-device"));
        form = std::make_unique<TfrmMain>(tone, DeviceAccess{OpenSerialReaderPort, byId->path()});

        QCOMPARE(toolTipOf(1), "COM 1: " + adapter->slavePath() + " - present");
        QCOMPARE(toolTipOf(3), "COM 3: " + stableName + " (" + adapter->slavePath() + ") - present");
        QCOMPARE(toolTipOf(5), QString("COM 5: /dev/kavrel-no-such-device - no such device"));
        const QString unmapped = toolTipOf(12);
        QVERIFY2(unmapped.startsWith("COM 12: /dev/ttyS11 - "), qPrintable(unmapped));
        QCOMPARE(unmapped.endsWith(" - no such device"), !QFile::exists("/dev/ttyS11"));

        // The items keep their texts; the list itself says how to change the mapping.
        for (int i = 0; i < ports()->count(); ++i)
            QCOMPARE(ports()->itemText(i), QString::number(i + 1));
        QVERIFY(ports()->toolTip().contains("Ports/COM<n>"));
        QVERIFY(ports()->toolTip().contains(SettingsFilePath()));
        QVERIFY(ports()->toolTip().contains("Right-click"));
    }

    // A reader on another machine shows its host and port; a malformed URL
    // says what is wrong with it.
    void toolTipsTellTheHostAndPortOfNetworkReaders()
    {
        QVERIFY(SetPortPathSetting(2, "tcp://192.168.1.20:7000"));
        QVERIFY(SetPortPathSetting(3, "rfc2217://reader-host:7001"));
        QVERIFY(SetPortPathSetting(4, "rfc2217://reader-host"));
        form = std::make_unique<TfrmMain>(tone, DeviceAccess{OpenSerialReaderPort, byId->path()});

        QCOMPARE(toolTipOf(2),
                 QString("COM 2: tcp://192.168.1.20:7000 - reader on host 192.168.1.20, port 7000 (raw "
                         "TCP, line as the server set it)"));
        QCOMPARE(toolTipOf(3),
                 QString("COM 3: rfc2217://reader-host:7001 - reader on host reader-host, port 7001 "
                         "(RFC 2217, line set to 115200 8N1)"));
        QVERIFY2(toolTipOf(4).startsWith("COM 4: rfc2217://reader-host - malformed URL: ")
                     && toolTipOf(4).contains("no port"),
                 qPrintable(toolTipOf(4)));
        QVERIFY(ports()->toolTip().contains("rfc2217://HOST:PORT"));
    }

    void toolTipsAreMadeAfreshWhenTheListOpens()
    {
        form = std::make_unique<TfrmMain>(tone, DeviceAccess{OpenSerialReaderPort, byId->path()});
        form->show();
        QVERIFY(toolTipOf(2).startsWith("COM 2: /dev/ttyS1 - "));
        QVERIFY(SetPortPathSetting(2, adapter->slavePath()));
        ports()->showPopup();
        ports()->hidePopup();
        QCOMPARE(toolTipOf(2), "COM 2: " + adapter->slavePath() + " - present");
    }

    void assigningAndRemovingTouchOnlyThatPort()
    {
        settingsFile().setValue("ScanCommNo", 3);
        settingsFile().setValue("DefaultKey", "A0A1A2A3A4A5");
        QVERIFY(SetPortPathSetting(7, "/dev/ttyACM0"));
        form = std::make_unique<TfrmMain>(tone, DeviceAccess{OpenSerialReaderPort, byId->path()});
        form->show();
        QCOMPARE(ports()->currentText(), QString("3"));
        const QMap<QString, QString> before = storedSettings();

        QMenu *menu = openMenu();
        QVERIFY(menu);
        QMenu *assign = menu->findChild<QMenu *>("mnuAssignPort");
        QVERIFY(assign);
        QCOMPARE(assign->title(), QString("Assign a device to COM 3"));
        QAction *useDefault = action(menu, "Use the default device (/dev/ttyS2)");
        QVERIFY(useDefault);
        QVERIFY(!useDefault->isEnabled());

        // The stable name comes first: it survives re-plugging.
        QStringList offered;
        for (QAction *choice : assign->actions())
            offered.append(choice->text());
        const qsizetype stableAt = offered.indexOf(stableName);
        QVERIFY2(stableAt >= 0, qPrintable(offered.join(", ")));
        QCOMPARE(offered.value(stableAt + 1), adapter->slavePath());

        assign->actions().at(stableAt)->trigger();
        QMap<QString, QString> expected = before;
        expected.insert("Ports/COM3", stableName);
        QCOMPARE(storedSettings(), expected);
        QCOMPARE(toolTipOf(3), "COM 3: " + stableName + " (" + adapter->slavePath() + ") - present");

        menu = openMenu();
        useDefault = action(menu, "Use the default device (/dev/ttyS2)");
        QVERIFY(useDefault->isEnabled());
        useDefault->trigger();
        QCOMPARE(storedSettings(), before);
        QVERIFY(toolTipOf(3).startsWith("COM 3: /dev/ttyS2 - "));
    }

    // The open port stays in use by the card operations; the next Link
    // device opens the device now assigned.
    void anAssignmentTakesEffectAtTheNextLink()
    {
        PtyPeer first;
        PtyPeer second;
        QVERIFY(first.useAsComPort(2));
        settingsFile().setValue("ScanCommNo", 2);
        form = std::make_unique<TfrmMain>(tone, DeviceAccess{OpenSerialReaderPort, byId->path()});
        form->show();
        first.queue({ReplyFrame("S11111111")});
        QVERIFY(ClickAndWait(*form, "btnLink"));
        QCOMPARE(tone.calls.constLast().frequencyHz, 1000);
        QCOMPARE(form->controller().openDevicePath(), first.slavePath());

        // Assigned while the window runs, as `kavrel-m1-cli ports assign` does.
        QVERIFY(SetPortPathSetting(2, second.slavePath()));
        QCOMPARE(form->controller().openDevicePath(), first.slavePath());

        second.queue({ReplyFrame("S22222222")});
        QVERIFY(ClickAndWait(*form, "btnLink"));
        QCOMPARE(tone.calls.constLast().frequencyHz, 1000);
        QCOMPARE(form->controller().openDevicePath(), second.slavePath());
        QVERIFY(second.requests().constFirst().startsWith("\x01S"));
        QCOMPARE(first.requests().size(), 2); // S and V of the first link only
    }

    void aWriteTheFileDoesNotTakeIsShownAndChangesNothing()
    {
        form = std::make_unique<TfrmMain>(tone, DeviceAccess{OpenSerialReaderPort, byId->path()});
        form->show();
        ports()->setCurrentIndex(3);
        // A plain file where the settings folder should be: nothing can be
        // written below it, whoever runs the test.
        const QString folder = QFileInfo(SettingsFilePath()).absolutePath();
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QString shown;
        QTimer::singleShot(0, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        QAction *choice = openMenu()->findChild<QMenu *>("mnuAssignPort")->actions().constFirst();
        choice->trigger();
        QFile::remove(folder);

        QVERIFY2(shown.contains("COM 4") && shown.contains("was not changed") && shown.contains(SettingsFilePath()),
                 qPrintable(shown));
        QCOMPARE(PortPathSetting(4), QString());
        QVERIFY(toolTipOf(4).startsWith("COM 4: /dev/ttyS3 - "));
    }
};

KAVREL_GUARDED_TEST_MAIN(TestPortDevices)
#include "tst_port_devices.moc"
