#include "link/LinkDiagnostics.h"
#include "link/OpenFailureCause.h"
#include "link/SerialDevices.h"
#include "sim/Pty.h"

#include <QCoreApplication>
#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

using kavrel::link::ExchangeEnd;
using kavrel::link::ExchangeFailureText;
using kavrel::link::lcFrames;
using kavrel::link::LogReplyFrame;
using kavrel::link::LogRequestFrame;
using kavrel::link::OpenFailure;
using kavrel::link::OpenFailureCause;
using kavrel::link::OpenFailureText;
using kavrel::link::OpenProblem;
using kavrel::link::PortLockHolder;
using kavrel::link::SerialDevice;
using kavrel::link::SerialDeviceAt;
using kavrel::sim::Pty;

namespace {

struct CapturedLog {
    QStringList frames;
};
CapturedLog *capture = nullptr;
QtMessageHandler previousHandler = nullptr;

void captureFrames(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (capture && QByteArray(context.category) == "kavrel.frames")
        capture->frames.append(message);
    else
        previousHandler(type, context, message);
}

} // namespace

// What the link tells of a failed open or exchange, and the devices it offers.
class TestLinkDiagnostics : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QLoggingCategory::setFilterRules({}); }

    void openFailureTextNamesDeviceReasonAndFix_data()
    {
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no such device") << int(OpenProblem::NoSuchDevice) << ""
                                        << "No such file or directory"
                                        << ""
                                        << QStringList{"/dev/ttyUSB7", "no such device", "plug in",
                                                       "/dev/serial/by-id/"};
        QTest::newRow("permission, group unknown")
            << int(OpenProblem::PermissionDenied) << ""
            << "Permission denied"
            << ""
            << QStringList{"/dev/ttyUSB7", "permission denied",
                           "add your user to the 'dialout' group, then log in again"};
        QTest::newRow("permission, the device's group")
            << int(OpenProblem::PermissionDenied) << ""
            << "Permission denied"
            << "uucp" << QStringList{"/dev/ttyUSB7", "permission denied", "add your user to the 'uucp' group"};
        QTest::newRow("in use, holder known")
            << int(OpenProblem::InUse) << "minicom (process 4711)"
            << ""
            << "" << QStringList{"/dev/ttyUSB7", "in use by minicom (process 4711)", "close that program"};
        QTest::newRow("in use, holder unknown") << int(OpenProblem::InUse) << ""
                                                << "Device or resource busy"
                                                << "" << QStringList{"/dev/ttyUSB7", "in use by another program"};
        QTest::newRow("other") << int(OpenProblem::Other) << ""
                               << "Inappropriate ioctl for device"
                               << "" << QStringList{"/dev/ttyUSB7", "Inappropriate ioctl for device", "serial device"};
    }

    void openFailureTextNamesDeviceReasonAndFix()
    {
        QFETCH(int, problem);
        QFETCH(QString, holder);
        QFETCH(QString, systemText);
        QFETCH(QString, group);
        QFETCH(QStringList, expected);
        const QString text = OpenFailureText({"/dev/ttyUSB7", OpenProblem(problem), systemText, holder, group});
        for (const QString &part : expected)
            QVERIFY2(text.contains(part), qPrintable(text));
    }

    void missingDeviceIsNoSuchDevice()
    {
        const QString path = "/dev/kavrel-no-such-device";
        QSerialPort port(path);
        QVERIFY(!port.open(QIODevice::ReadWrite));
        const OpenFailure failure = OpenFailureCause(path, port.error(), port.errorString());
        QCOMPARE(failure.problem, OpenProblem::NoSuchDevice);
        QCOMPARE(failure.devicePath, "/dev/kavrel-no-such-device");
    }

    void heldPortNamesItsHolder()
    {
        Pty pty;
        QVERIFY(pty.isOpen());
        QSerialPort holder(pty.slavePath());
        QVERIFY(holder.open(QIODevice::ReadWrite));
        QCOMPARE(PortLockHolder(pty.slavePath()),
                 QStringLiteral("%1 (process %2)")
                     .arg(QCoreApplication::applicationName())
                     .arg(QCoreApplication::applicationPid()));

        QSerialPort second(pty.slavePath());
        QVERIFY(!second.open(QIODevice::ReadWrite));
        const OpenFailure failure = OpenFailureCause(pty.slavePath(), second.error(), second.errorString());
        QCOMPARE(failure.problem, OpenProblem::InUse);
        QVERIFY(failure.holder.contains(QString::number(QCoreApplication::applicationPid())));

        holder.close();
        QCOMPARE(PortLockHolder(pty.slavePath()), QString());
    }

    void notASerialDeviceKeepsTheSystemText()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("plain-file");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QSerialPort port(path);
        QVERIFY(!port.open(QIODevice::ReadWrite));
        const OpenFailure failure = OpenFailureCause(path, port.error(), port.errorString());
        QCOMPARE(failure.problem, OpenProblem::Other);
        QVERIFY(!failure.systemText.isEmpty());
        QVERIFY(OpenFailureText(failure).contains(failure.systemText));
    }

    void exchangeFailureText_data()
    {
        QTest::addColumn<int>("end");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("complete") << int(ExchangeEnd::Complete) << QByteArray("S")
                                  << QByteArray("\x02"
                                                "12345678"
                                                "3D\r")
                                  << QStringList{};
        QTest::newRow("silence") << int(ExchangeEnd::Silence) << QByteArray("S") << QByteArray()
                                 << QStringList{"No reply to S", "more than 300 ms"};
        QTest::newRow("cut off") << int(ExchangeEnd::CutOff) << QByteArray("G") << QByteArray("\x02G00AB")
                                 << QStringList{"reply to G was cut off", "6 bytes", "<STX>G00AB", "300 ms"};
        QTest::newRow("wrong checksum") << int(ExchangeEnd::WrongChecksum) << QByteArray("V")
                                        << QByteArray("\x02V1.0"
                                                      "00\r")
                                        << QStringList{"reply to V has a wrong checksum",
                                                       "carries 00 where its "
                                                       "bytes give 7B"};
        QTest::newRow("out of time, another device")
            << int(ExchangeEnd::OutOfTime) << QByteArray("S") << QByteArray("$GPGGA")
            << QStringList{"No reply to S in the time it was given", "6 bytes came", "is this device a reader?"};
        QTest::newRow("out of time, a slow reply")
            << int(ExchangeEnd::OutOfTime) << QByteArray("S")
            << QByteArray("\x02"
                          "SM10")
            << QStringList{"a reply began (5 bytes, <STX>SM10) but did not end", "sends its bytes far apart"};
        QTest::newRow("not sent") << int(ExchangeEnd::NotSent) << QByteArray("S") << QByteArray()
                                  << QStringList{"not sent", "no port is open"};
        QTest::newRow("device gone") << int(ExchangeEnd::PortFailed) << QByteArray("H60FFFFFFFFFFFF04") << QByteArray()
                                     << QStringList{"device is gone (/dev/pts/9: gone)", "during H60 for block 4",
                                                    "plugged in"};
    }

    void exchangeFailureText()
    {
        QFETCH(int, end);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, received);
        QFETCH(QStringList, expected);
        // The request is named as the operator reads it, never by its body.
        const QString name = request.size() > 1 ? QStringLiteral("H60 for block 4") : QString::fromLatin1(request);
        const QString text = ExchangeFailureText({request, received, ExchangeEnd(end), 300,
                                                  QStringLiteral("/dev/pts/9: gone"), received.size(), received.size()},
                                                 name, received);
        QCOMPARE(text.isEmpty(), expected.isEmpty());
        QVERIFY2(!text.contains("FFFFFFFFFFFF"), qPrintable(text));
        for (const QString &part : expected)
            QVERIFY2(text.contains(part), qPrintable(text));
    }

    void framesAreOffByDefault() { QVERIFY(!lcFrames().isDebugEnabled()); }

    void framesShowTimeDirectionBytesAndOutcome()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("kavrel.frames=true"));
        CapturedLog log;
        capture = &log;
        previousHandler = qInstallMessageHandler(captureFrames);
        LogRequestFrame("\x01S52\r", true);
        LogReplyFrame({"S",
                       "\x02"
                       "12345678"
                       "3D\r",
                       ExchangeEnd::Complete,
                       300,
                       {}});
        LogReplyFrame({"G", {}, ExchangeEnd::Silence, 300, {}});
        qInstallMessageHandler(previousHandler);
        capture = nullptr;

        QCOMPARE(log.frames.size(), 3);
        const QRegularExpression time("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ");
        for (const QString &line : log.frames)
            QVERIFY2(time.match(line).hasMatch(), qPrintable(line));
        QVERIFY2(log.frames[0].contains("-> 01 53 35 32 0D  <SOH>S52<CR> | sent"), qPrintable(log.frames[0]));
        QVERIFY2(log.frames[1].contains("<- 02 31 32 33 34 35 36 37 38 33 44 0D  <STX>123456783D<CR> | complete"),
                 qPrintable(log.frames[1]));
        QVERIFY2(log.frames[2].contains("<- (nothing) | silence for more than 300 ms"), qPrintable(log.frames[2]));
    }

    void byIdNamesJoinTheirDevice()
    {
        Pty pty;
        QTemporaryDir byId;
        const QString stable = byId.filePath("usb-Maker_Adapter_A1B2-if00-port0");
        QVERIFY(QFile::link(pty.slavePath(), stable));
        QVERIFY(QFile::link(byId.filePath("gone"), byId.filePath("usb-Unplugged-if00-port0")));

        const auto device = SerialDeviceAt(stable, byId.path());
        QVERIFY(device);
        QCOMPARE(device->path, pty.slavePath());
        QCOMPARE(device->byIdPath, stable);
        QCOMPARE(SerialDeviceAt(pty.slavePath(), byId.path())->byIdPath, stable);
        QVERIFY(!SerialDeviceAt(byId.filePath("usb-Unplugged-if00-port0"), byId.path()));
    }

    void summaryTellsWhatTheSystemKnows_data()
    {
        QTest::addColumn<SerialDevice>("device");
        QTest::addColumn<QString>("summary");
        SerialDevice ftdi{"/dev/ttyUSB0", {}, "FT232R USB UART", "FTDI", {}, quint16(0x0403), quint16(0x6001)};
        QTest::newRow("USB adapter") << ftdi << "FT232R USB UART (FTDI 0403:6001)";
        ftdi.serialNumber = "A10K1234";
        QTest::newRow("with serial number") << ftdi << "FT232R USB UART (FTDI 0403:6001, serial A10K1234)";
        QTest::newRow("nothing known") << SerialDevice{"/dev/pts/3", {}, {}, {}, {}, {}, {}} << "";
        QTest::newRow("description only") << SerialDevice{"/dev/ttyS0", {}, "16550A", {}, {}, {}, {}} << "16550A";
    }

    void summaryTellsWhatTheSystemKnows()
    {
        QFETCH(SerialDevice, device);
        QFETCH(QString, summary);
        QCOMPARE(SerialDeviceSummary(device), summary);
    }
};

QTEST_GUILESS_MAIN(TestLinkDiagnostics)
#include "tst_link_diagnostics.moc"
