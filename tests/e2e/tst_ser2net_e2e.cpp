#include "config/Settings.h"
#include "tests/support/CliRunner.h"
#include "tests/support/EmulatorLog.h"
#include "tests/support/Ser2netServer.h"
#include "tests/ui/FakeTone.h"
#include "tests/ui/FormDriver.h"
#include "tests/ui/GuardedTestMain.h"
#include "ui/TfrmMain.h"

#include <QComboBox>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <csignal>
#include <memory>

using kavrel::app::GuardedApplication;
using kavrel::config::SetPortPathSetting;
using kavrel::ui::TfrmMain;

// The tool and the window against the emulator program served by ser2net on
// 127.0.0.1, raw and RFC 2217; and a run whose far end goes away.
class Ser2netEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QProcess emulator;
    std::unique_ptr<Ser2netServer> ser2net;
    QString device;

    QString file(const QString &name) const { return dir.filePath(name); }
    QString url(bool rfc2217) const { return rfc2217 ? ser2net->rfc2217Url() : ser2net->rawUrl(); }

    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // COM 3 made the server's URL, chosen in the window and linked with a click.
    bool linkOnCom3(TfrmMain &form, bool rfc2217) const
    {
        if (!SetPortPathSetting(3, url(rfc2217)))
            return false;
        form.show();
        auto *ports = form.findChild<QComboBox *>("cmbPort");
        ports->setCurrentIndex(ports->findText("3"));
        return ClickAndWait(form, "btnLink");
    }

    static void modes()
    {
        QTest::addColumn<bool>("rfc2217");
        QTest::newRow("raw") << false;
        QTest::newRow("rfc2217") << true;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void init()
    {
        emulator.start(QStringLiteral(KAVREL_SIM_PROGRAM), {"--log"});
        QVERIFY(emulator.waitForStarted());
        while (!emulator.canReadLine() && emulator.waitForReadyRead(10000)) {}
        device = QString::fromLocal8Bit(emulator.readLine()).trimmed();
        QVERIFY(!device.isEmpty());
        ser2net = std::make_unique<Ser2netServer>(device);
        QVERIFY2(ser2net->error().isEmpty(), qPrintable(ser2net->error()));
    }
    void cleanup()
    {
        ser2net.reset();
        emulator.terminate();
        emulator.waitForFinished();
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "TIRAX", "KAVRELConfig").clear();
    }

    void toolRunsThroughSer2net_data() { modes(); }
    void toolRunsThroughSer2net()
    {
        QFETCH(bool, rfc2217);
        const CliRun info = RunCli({"--port", url(rfc2217), "info"});
        QCOMPARE(info.exitCode, 0);
        QVERIFY2(info.out.contains("M1000001"), info.out.constData());

        const QString dump = file(QStringLiteral("dump-%1.mct").arg(rfc2217));
        const CliRun dumped = RunCli({"--port", url(rfc2217), "dump", dump});
        QVERIFY2(dumped.exitCode == 0, dumped.err.constData());
        const CliRun restored = RunCli({"--port", url(rfc2217), "restore", dump});
        QVERIFY2(restored.exitCode == 0, restored.err.constData());

        // The same card read on the pseudo-terminal itself, ser2net stopped.
        ser2net->stop();
        const QString direct = file(QStringLiteral("direct-%1.mct").arg(rfc2217));
        QCOMPARE(RunCli({"--port", device, "dump", direct}).exitCode, 0);
        QCOMPARE(readFile(dump), readFile(direct));
    }

    void windowLinksAndReadsThroughSer2net_data() { modes(); }
    void windowLinksAndReadsThroughSer2net()
    {
        QFETCH(bool, rfc2217);
        FakeTone tone;
        TfrmMain form(tone);
        QVERIFY(linkOnCom3(form, rfc2217));
        auto *list = form.findChild<QListWidget *>("lstState");
        QStringList lines;
        for (int i = 0; i < list->count(); ++i)
            lines.append(list->item(i)->text());
        QVERIFY2(lines.contains("Reader S/N = [ M1000001 ] ..... OK"), qPrintable(lines.join('\n')));
        QVERIFY(ClickAndWait(form, "btnRead"));
        const QString read = list->item(list->count() - 1)->text();
        QVERIFY2(read == "Read Block Data = [ 00000000000000000000000000000000 ] ..... OK", qPrintable(read));
        QCOMPARE(tone.calls.last().frequencyHz, 1000);
    }

    // In the window a server gone between operations fails the next one with
    // the cause in the status line's tooltip, as an unplugged adapter does;
    // once the server is back, the next operation opens the port afresh.
    void windowShowsTheServerGoneInTheTooltip_data() { modes(); }
    void windowShowsTheServerGoneInTheTooltip()
    {
        QFETCH(bool, rfc2217);
        FakeTone tone;
        TfrmMain form(tone);
        QVERIFY(linkOnCom3(form, rfc2217));
        auto *list = form.findChild<QListWidget *>("lstState");
        QCOMPARE(tone.calls.last().frequencyHz, 1000);
        ser2net->stop();
        QVERIFY(ClickAndWait(form, "btnRead"));
        QCOMPARE(tone.calls.last().frequencyHz, 300);
        const QListWidgetItem *last = list->item(list->count() - 1);
        // The held connection is found closed, or a new one refused.
        QVERIFY2(last->text() == "Error!" || last->text() == "Open COM Port [ 3 ] Error!", qPrintable(last->text()));
        QVERIFY2(last->toolTip().contains(url(rfc2217))
                     && (last->toolTip().contains("closed by the server") || last->toolTip().contains("refused")),
                 qPrintable(last->toolTip()));

        ser2net->start();
        QVERIFY2(ser2net->error().isEmpty(), qPrintable(ser2net->error()));
        QVERIFY(ClickAndWait(form, "btnRead"));
        QCOMPARE(tone.calls.last().frequencyHz, 1000);
        QCOMPARE(list->item(list->count() - 1)->text(),
                 QString("Read Block Data = [ 00000000000000000000000000000000 ] ..... OK"));
    }

    void farEndGoingAwayEndsTheRunWithItsCause_data()
    {
        QTest::addColumn<bool>("rfc2217");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("cause");
        for (const bool rfc2217 : {false, true}) {
            const char *mode = rfc2217 ? "rfc2217" : "raw";
            QTest::addRow("%s, emulator quits", mode) << rfc2217 << "quit"
                                                      << "closed by the server";
            QTest::addRow("%s, emulator killed", mode) << rfc2217 << "kill"
                                                       << "closed by the server";
            QTest::addRow("%s, ser2net stopped", mode) << rfc2217 << "ser2net"
                                                       << "closed by the server";
        }
    }
    void farEndGoingAwayEndsTheRunWithItsCause()
    {
        QFETCH(bool, rfc2217);
        QFETCH(QString, fault);
        QFETCH(QString, cause);
        const QString dump = file(QStringLiteral("cut-%1-%2.mct").arg(fault).arg(rfc2217));
        QProcess run;
        emulator.readAll();
        StartCli(run, {"--port", url(rfc2217), "dump", dump});
        QVERIFY(AwaitEmulatorRequests(emulator, 12));
        if (fault == "quit") {
            emulator.terminate();
            emulator.waitForFinished();
        } else if (fault == "kill") {
            emulator.kill();
            emulator.waitForFinished();
        } else {
            ser2net->stop();
        }
        const CliRun ended = FinishCli(run, 15000);
        // As when a local adapter vanishes: the run stops with the cause.
        QCOMPARE(ended.exitCode, 1);
        QVERIFY2(ended.err.contains("device is gone") && ended.err.contains(url(rfc2217).toUtf8())
                     && ended.err.contains(cause.toUtf8()),
                 ended.err.constData());
        QVERIFY(!QFile::exists(dump));
    }
};

KAVREL_GUARDED_TEST_MAIN(Ser2netEndToEnd)
#include "tst_ser2net_e2e.moc"
