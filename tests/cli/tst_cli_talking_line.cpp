#include "tests/support/CliRunner.h"
#include "tests/support/TalkingLine.h"

#include <QElapsedTimer>
#include <QTest>

#include <csignal>

namespace {

// No run may outlast this on a device that keeps talking; a hang fails the
// test as a run that did not finish.
constexpr int NeverLongerMs = 15000;
// What a run on such a device takes at most: the S on opening ends at its
// deadline however slowly the device talks.
constexpr int EndsWithinMs = 10000;

} // namespace

// The tool on a port where a device keeps talking and never answers as a
// reader: every run ends, says why, and Ctrl+C ends any wait at once.
class CliTalkingLineTest : public QObject {
    Q_OBJECT

private slots:
    void aDeviceThatKeepsTalkingEndsTheRun_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("talk");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("said");
        // The S on opening waits with S's own budget: its reply and the receive ring.
        QTest::newRow("info, a GPS receiver")
            << QStringList{"info"} << NmeaSentences << 0 << 1 << "the line kept sending: 1038 bytes";
        QTest::newRow("dump, a GPS receiver")
            << QStringList{"dump", "-"} << NmeaSentences << 0 << 1 << "the line kept sending";
        // ... and S's deadline, from the request.
        QTest::newRow("info, a byte every 150 ms")
            << QStringList{"info"} << QByteArray("x") << 150 << 1
            << "the reply did not end within 2702 ms of the request (the line kept sending slowly";
        // The probe gives each device one second, even one that talks slowly.
        QTest::newRow("probe, a GPS receiver")
            << QStringList{"ports", "--probe"} << NmeaSentences << 0 << 1 << "no reader answered";
        QTest::newRow("probe, a slow talker")
            << QStringList{"ports", "--probe"} << NmeaSentences << 150 << 1 << "in the time it was given";
    }
    void aDeviceThatKeepsTalkingEndsTheRun()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, talk);
        QFETCH(int, gapMs);
        QFETCH(int, exitStatus);
        QFETCH(QString, said);
        const TalkingLine device(talk, gapMs);
        if (arguments.first() == "ports")
            arguments.append(device.slavePath());
        else
            arguments = QStringList{"--port", device.slavePath()} + arguments;
        QElapsedTimer running;
        running.start();
        const CliRun run = RunCli(arguments, NeverLongerMs);
        QVERIFY2(running.elapsed() < EndsWithinMs, qPrintable(QString::number(running.elapsed())));
        QCOMPARE(run.exitCode, exitStatus);
        QVERIFY2(run.err.contains(said.toUtf8()) || run.out.contains(said.toUtf8()), run.err.constData());
    }

    // A device that sends a byte every 150 ms never lets the silence run out;
    // SIGINT or SIGTERM end the wait within a second, long before its
    // deadline would.
    void aSignalEndsADrippingWaitAtOnce_data()
    {
        QTest::addColumn<int>("signalNo");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
    }
    void aSignalEndsADrippingWaitAtOnce()
    {
        QFETCH(int, signalNo);
        const TalkingLine device("x", 150);
        QProcess process;
        StartCli(process, {"--port", device.slavePath(), "dump", "-"});
        QVERIFY(process.waitForStarted());
        QTest::qWait(800);
        QCOMPARE(process.state(), QProcess::Running);
        QElapsedTimer ending;
        ending.start();
        ::kill(pid_t(process.processId()), signalNo);
        QVERIFY(process.waitForFinished(NeverLongerMs));
        QVERIFY2(ending.elapsed() < 1000, qPrintable(QString::number(ending.elapsed())));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(err.contains("interrupted"), err.constData());
    }
};

QTEST_GUILESS_MAIN(CliTalkingLineTest)
#include "tst_cli_talking_line.moc"
