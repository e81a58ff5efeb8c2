#include "Card.h"
#include "CardImageFile.h"
#include "ComPort.h"
#include "Commands.h"
#include "EmulatorOptions.h"
#include "Exchange.h"
#include "Frame.h"
#include "LinkExchange.h"
#include "Settings.h"
#include "Version.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

constexpr int ComPort = 5;
const QByteArray Key = "FFFFFFFFFFFF";
const QByteArray Data = "00112233445566778899AABBCCDDEEFF";

bool cardInField()
{
    return JudgeCardId(ExchangeOnLink(CardIdBody())).accepted();
}

} // namespace

// The built kavrel-m1-sim as the operator runs it: a process that announces
// its device in the settings file, answers through the link and cleans up.
class SimProgramTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Starts the program and returns the device path it prints first.
    QString start(QProcess &process, const QStringList &arguments)
    {
        process.start(QStringLiteral(KAVREL_SIM_PROGRAM), arguments);
        if (!process.waitForStarted())
            return {};
        while (!process.canReadLine() && process.waitForReadyRead(10000)) {
        }
        return QString::fromLocal8Bit(process.readLine()).trimmed();
    }

private slots:
    void cleanup()
    {
        CloseComPort();
    }

    void servesUntilStopped_data()
    {
        QTest::addColumn<int>("stopSignal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP, the terminal closed") << SIGHUP;
    }
    void servesUntilStopped()
    {
        QFETCH(int, stopSignal);
        const QString image = dir.filePath(QStringLiteral("saved.img"));
        const QString link = dir.filePath(QStringLiteral("reader"));
        QProcess process;
        const QString device = start(process, {"--com", QString::number(ComPort), "--link", link, "--save", image});
        QVERIFY(device.startsWith(QStringLiteral("/dev/")));
        QCOMPARE(PortPathSetting(ComPort), device);
        QCOMPARE(QFileInfo(link).symLinkTarget(), device);

        QVERIFY(OpenComPort(ComPort, CommMode));
        QCOMPARE(JudgeSerialNumber(ExchangeOnLink(SerialNumberBody())).fields, QByteArray(DefaultSerialNumber));
        QVERIFY(JudgeWriteBlock(ExchangeOnLink(WriteBlockBody(Key, 4, Data)), Data).accepted());
        QVERIFY(cardInField());

        // Input lines and signals take the card out and put it back.
        process.write("out\n");
        QTRY_VERIFY_WITH_TIMEOUT(!cardInField(), 10000);
        ::kill(process.processId(), SIGUSR1);
        QTRY_VERIFY_WITH_TIMEOUT(cardInField(), 10000);
        ::kill(process.processId(), SIGUSR2);
        QTRY_VERIFY_WITH_TIMEOUT(!cardInField(), 10000);
        process.write("in\n");
        QTRY_VERIFY_WITH_TIMEOUT(cardInField(), 10000);
        CloseComPort();

        ::kill(process.processId(), stopSignal);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(PortPathSetting(ComPort).isEmpty());
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
        QString error;
        const auto saved = LoadCardImage(image, &error);
        QVERIFY2(saved, qPrintable(error));
        QCOMPARE(saved->block(4), QByteArray::fromHex(Data));
        QCOMPARE(saved->uid(), DefaultUid);
    }

    void loadsCardImage()
    {
        Card card(QByteArray::fromHex("0BADCAFE"));
        QCOMPARE(card.writeBlock(QByteArray::fromHex(Key), 200, QByteArray::fromHex(Data)).outcome,
                 Card::Outcome::Done);
        const QString image = dir.filePath(QStringLiteral("loaded.img"));
        QString error;
        QVERIFY(SaveCardImage(image, card, &error));
        QProcess process;
        const QString device = start(process, {"--card", image, "--no-card", "--com", QString::number(ComPort)});
        QVERIFY(!device.isEmpty());
        QVERIFY(OpenComPort(ComPort, CommMode));
        QVERIFY(!cardInField());
        process.write("in\n");
        QTRY_VERIFY_WITH_TIMEOUT(cardInField(), 10000);
        QCOMPARE(JudgeCardId(ExchangeOnLink(CardIdBody())).fields, QByteArray("0BADCAFE"));
        QCOMPARE(JudgeReadBlock(ExchangeOnLink(ReadBlockBody(Key, 200))).fields, Data);
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
    }

    void help()
    {
        QProcess process;
        process.start(QStringLiteral(KAVREL_SIM_PROGRAM), {"--help"});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        const QString text = QString::fromLocal8Bit(process.readAllStandardOutput());
        QVERIFY(text.startsWith("Usage: kavrel-m1-sim [options]"));
        QVERIFY(text.contains("--bad-checksum"));
        QVERIFY(text.contains("--com <n>"));
        QVERIFY(text.contains("Exit status:"));
        QVERIFY(text.contains(SettingsFilePath()));
        QVERIFY(text.trimmed().endsWith("See kavrel-m1-sim(1)."));
    }

    void version_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("long") << "--version";
        QTest::newRow("short") << "-v";
    }
    void version()
    {
        QFETCH(QString, option);
        QProcess process;
        process.start(QStringLiteral(KAVREL_SIM_PROGRAM), {option});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), QByteArray("kavrel-m1-sim ") + KavrelVersion + "\n");
        QVERIFY(process.readAllStandardError().isEmpty());
    }

    void unknownOptionGetsOneCleanLine()
    {
        QProcess process;
        process.start(QStringLiteral(KAVREL_SIM_PROGRAM), {"--frobnicate"});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 2);
        QCOMPARE(process.readAllStandardError(), QByteArray("kavrel-m1-sim: Unknown option 'frobnicate'; see --help\n"));
        QVERIFY(process.readAllStandardOutput().isEmpty());
    }

    void refusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("bad option") << QStringList{"--com", "0"} << 2;
        QTest::newRow("missing image") << QStringList{"--card", "/nonexistent/card.img"} << 1;
    }
    void refusesBadArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QProcess process;
        process.start(QStringLiteral(KAVREL_SIM_PROGRAM), arguments);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), exitCode);
        QVERIFY(!process.readAllStandardError().isEmpty());
        QVERIFY(process.readAllStandardOutput().isEmpty());
    }
};

QTEST_GUILESS_MAIN(SimProgramTest)
#include "tst_sim_program.moc"
