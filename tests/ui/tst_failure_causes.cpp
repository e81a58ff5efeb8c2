#include "config/Settings.h"
#include "link/Frame.h"
#include "link/LinkDiagnostics.h"
#include "tests/support/PtyPeer.h"
#include "tests/ui/AnsweringReader.h"
#include "tests/ui/FakeTone.h"
#include "tests/ui/FormDriver.h"
#include "tests/ui/GuardedTestMain.h"
#include "ui/OperationLog.h"
#include "ui/TfrmMain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSerialPort>
#include <QSettings>

#include <memory>

using kavrel::app::GuardedApplication;
using kavrel::config::SetPortPathSetting;
using kavrel::link::Cancellation;
using kavrel::link::DeviceAccess;
using kavrel::link::OpenedPort;
using kavrel::link::OpenProblem;
using kavrel::link::ReplyFrame;
using kavrel::link::SystemByIdFolder;
using kavrel::ui::lcOperations;
using kavrel::ui::TfrmMain;

namespace {

QStringList framesLog;
QtMessageHandler testHandler = nullptr;

void keepFrames(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (QByteArray(context.category) == "kavrel.frames")
        framesLog.append(message);
    else
        testHandler(type, context, message);
}

// Every message, whatever its category, for a test that looks for what must
// not be in any of them.
void keepAll(QtMsgType, const QMessageLogContext &, const QString &message)
{
    framesLog.append(message);
}

// Every exchange that does not succeed, as the reader can make it fail.
const QByteArray SerialReply = ReplyFrame("S12345678");
const QByteArray VersionReply = ReplyFrame("VKAVREL-M1 V1.00");

} // namespace

// A failure keeps its line; the line's tooltip and standard error say why.
class TestFailureCauses : public QObject {
    Q_OBJECT

    FakeTone tone;
    std::unique_ptr<TfrmMain> form;

    QListWidget *list() const { return form->findChild<QListWidget *>("lstState"); }

    QStringList lines() const
    {
        QStringList texts;
        for (int i = 0; i < list()->count(); ++i)
            texts.append(list()->item(i)->text());
        return texts;
    }

    QString lastToolTip() const { return list()->item(list()->count() - 1)->toolTip(); }

    void click(const char *button) { QVERIFY(ClickAndWait(*form, button)); }

    void linkOn(int portNo)
    {
        form->findChild<QComboBox *>("cmbPort")->setCurrentIndex(portNo - 1);
        click("btnLink");
    }

    // The cause on the last line's tooltip and, through kavrel.operations, on
    // standard error.
    void expectCause(const QStringList &parts)
    {
        const QString cause = lastToolTip();
        for (const QString &part : parts)
            QVERIFY2(cause.contains(part), qPrintable(cause));
    }

    void expectWarning(int portNo, const QString &part)
    {
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression("^COM " + QString::number(portNo) + ": .*" + QRegularExpression::escape(part)));
    }

private slots:
    void init()
    {
        QSettings("TIRAX", "KAVRELConfig").clear();
        tone = FakeTone();
        form = std::make_unique<TfrmMain>(tone);
        form->show();
    }

    void cleanup() { form.reset(); }

    void causesGoToAWarningCategoryThatIsOnByDefault()
    {
        QCOMPARE(lcOperations().categoryName(), "kavrel.operations");
        QVERIFY(lcOperations().isWarningEnabled());
    }

    void missingDevice()
    {
        QVERIFY(SetPortPathSetting(5, "/dev/kavrel-no-such-device"));
        expectWarning(5, "/dev/kavrel-no-such-device: no such device");
        linkOn(5);
        QCOMPARE(lines(), QStringList{"Error!"});
        expectCause({"/dev/kavrel-no-such-device", "no such device", "plug in"});

        // A card operation on the port of a link whose device has gone since
        // keeps its own line and gets the same cause.
        AnsweringReader reader;
        form = std::make_unique<TfrmMain>(tone, reader.access());
        form->show();
        linkOn(5);
        reader.breakPorts();
        reader.refuseOpens(true);
        expectWarning(5, "no such device");
        click("btnCard");
        QCOMPARE(lines(), QStringList{"Open COM Port [ 5 ] Error!"});
        expectCause({"/dev/kavrel-no-such-device", "no such device"});
    }

    // A read whose key field is not 12 hexadecimal digits sends nothing; its
    // cause says why in the window's own words, as a write's line does.
    void aReadWithAKeyThatIsNotHexadecimal_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("read block") << "btnRead";
        QTest::newRow("read sector") << "btnPageRead";
        QTest::newRow("read multiple sectors") << "btnMultiSector";
    }
    void aReadWithAKeyThatIsNotHexadecimal()
    {
        QFETCH(QString, button);
        PtyPeer reader;
        QVERIFY(reader.useAsComPort(7));
        reader.queue({SerialReply});
        reader.queue({VersionReply});
        linkOn(7);
        const qsizetype requests = reader.requests().size();
        form->findChild<QLineEdit *>("edKey")->setText("ABC");
        expectWarning(7, "Key must be 12 hexadecimal digits!");
        click(qPrintable(button));
        QCOMPARE(lines(), QStringList{"Error!"});
        QCOMPARE(lastToolTip(), QStringLiteral("Key must be 12 hexadecimal digits!"));
        QCOMPARE(reader.requests().size(), requests);
    }

    // The test runs with rights to every device, so the refusal comes
    // through the port seam as the serial port reports it.
    void permissionRefused()
    {
        QVERIFY(SetPortPathSetting(3, "/dev/ttyUSB2"));
        const auto refuse = [](const QString &path, const QString &, const Cancellation &) {
            return OpenedPort{nullptr, {path, OpenProblem::PermissionDenied, "Permission denied", {}, {}}};
        };
        form = std::make_unique<TfrmMain>(tone, DeviceAccess{refuse, SystemByIdFolder});
        form->show();
        expectWarning(3, "dialout");
        linkOn(3);
        QCOMPARE(lines(), QStringList{"Error!"});
        expectCause({"/dev/ttyUSB2", "permission denied", "add your user to the 'dialout' group, then log in again"});
    }

    void portHeldByAnotherProgram()
    {
        PtyPeer reader;
        QVERIFY(reader.useAsComPort(2));
        QSerialPort holder(reader.slavePath());
        QVERIFY(holder.open(QIODevice::ReadWrite));
        const QString program = QStringLiteral("%1 (process %2)")
                                    .arg(QCoreApplication::applicationName())
                                    .arg(QCoreApplication::applicationPid());
        expectWarning(2, "in use by " + program);
        linkOn(2);
        QCOMPARE(lines(), QStringList{"Error!"});
        expectCause({reader.slavePath(), "in use by " + program, "close that program"});
    }

    void exchangeFailures_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("silence") << QByteArray() << QStringList{"No reply to S", "more than 300 ms"};
        QByteArray badChecksum = SerialReply;
        badChecksum[badChecksum.size() - 2] = badChecksum[badChecksum.size() - 2] == '0' ? '1' : '0';
        QTest::newRow("wrong checksum") << badChecksum << QStringList{"reply to S has a wrong checksum"};
        QTest::newRow("cut off") << SerialReply.left(6) << QStringList{"reply to S was cut off", "6 bytes"};
        QTest::newRow("refused, length") << ReplyFrame("S1234")
                                         << QStringList{"reply to S is 9 bytes long", "must be 13"};
    }

    void exchangeFailures()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, parts);
        PtyPeer reader;
        QVERIFY(reader.useAsComPort(4));
        if (!answer.isEmpty())
            reader.queue({answer});
        expectWarning(4, parts.first());
        linkOn(4);
        QCOMPARE(lines(), (QStringList{"Link Device COM Port = [ 4 ]", "Error!"}));
        expectCause(parts);
        QCOMPARE(tone.calls, (QList<FakeTone::Call>{{300, 300}}));
    }

    void refusedReplies_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("read block, status") << "btnRead" << ReplyFrame("H01" + QByteArray(32, '0')) << "Error!"
                                            << QStringList{"The reader refused H60 for block 4 with status 01."};
        QTest::newRow("read block, length")
            << "btnRead" << ReplyFrame("H00") << "Error!"
            << QStringList{"reply to H60 for block 4 is 7 bytes long where it must be 39"};
        QTest::newRow("read block, short refusal")
            << "btnRead" << ReplyFrame("H02") << "Error!"
            << QStringList{"The reader refused H60 for block 4 with status 02.", "Reply: 02 48 30 32"};
        QTest::newRow("read block, reply to another command")
            << "btnRead" << ReplyFrame("I00" + QByteArray(32, '0')) << "Error!"
            << QStringList{"reply to H60 for block 4 answers another command", "out of step"};
        const QByteArray written = "00010203040506070809101112131415";
        const QByteArray echoed = "00010203040506070809101112131416";
        QTest::newRow("write block, echo") << "btnWrite" << ReplyFrame("I00" + echoed) << "Error"
                                           << QStringList{"echoed " + echoed + " where " + written + " was sent"};
        QTest::newRow("read sector, status") << "btnPageRead" << ReplyFrame("N02" + QByteArray(96, '0')) << "Error!"
                                             << QStringList{"The reader refused N60 for sector 1 with status 02."};
    }

    void refusedReplies()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, answer);
        QFETCH(QString, line);
        QFETCH(QStringList, parts);
        PtyPeer reader;
        QVERIFY(reader.useAsComPort(6));
        reader.queue({SerialReply});
        reader.queue({VersionReply});
        linkOn(6);
        QCOMPARE(tone.calls, (QList<FakeTone::Call>{{1000, 300}}));
        QCOMPARE(lastToolTip(), QString());

        reader.queue({answer});
        expectWarning(6, parts.first());
        click(qPrintable(button));
        QCOMPARE(lines(), QStringList{line});
        expectCause(parts);
    }

    // A cause names the request by its command and what it was for; the
    // keys it carried go to neither the tooltip nor the log, nor does the key
    // B that a trailer's reply carries back.
    void keysStayOutOfTheCauses_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("request");
        const QByteArray echoedTrailer = "000000000000FF0780AAC0C1C2C3C4C5";
        QByteArray badChecksum = ReplyFrame("I00" + echoedTrailer);
        badChecksum[badChecksum.size() - 2] = 'X';
        QTest::newRow("read multiple sectors, no reply")
            << "btnMultiSector" << QByteArray() << "No reply to O60 for sectors ";
        QTest::newRow("write card key, no reply") << "btnKey" << QByteArray() << "No reply to I60 for block ";
        QTest::newRow("write card key, refused with the trailer in the reply")
            << "btnKey" << ReplyFrame("I02" + echoedTrailer) << "The reader refused I60 for block ";
        QTest::newRow("write card key, a wrong checksum")
            << "btnKey" << badChecksum << "has a wrong checksum: <STX>I00************FF0780AA************";
        QTest::newRow("write card key, cut off")
            << "btnKey" << ReplyFrame("I00" + echoedTrailer).left(36) << "was cut off";
    }
    void keysStayOutOfTheCauses()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, answer);
        QFETCH(QString, request);
        QSettings("TIRAX", "KAVRELConfig").setValue("TrailerTail", "FF0780AAC0C1C2C3C4C5");
        form = std::make_unique<TfrmMain>(tone);
        form->show();
        PtyPeer reader;
        QVERIFY(reader.useAsComPort(8));
        reader.queue({SerialReply});
        reader.queue({VersionReply});
        linkOn(8);
        form->findChild<QLineEdit *>("edKey")->setText("A0A1A2A3A4A5");
        form->findChild<QLineEdit *>("edWKey")->setText("B0B1B2B3B4B5");
        if (!answer.isEmpty())
            reader.queue({answer});
        framesLog.clear();
        testHandler = qInstallMessageHandler(keepAll);
        click(qPrintable(button));
        qInstallMessageHandler(testHandler);
        expectCause({request});
        const QString logged = framesLog.join('\n');
        QVERIFY2(logged.contains(request), qPrintable(logged));
        for (const QByteArray key : {"A0A1A2A3A4A5", "B0B1B2B3B4B5", "C0C1C2C3C4C5"}) {
            for (const QString &shown : {QString::fromLatin1(key), QString::fromLatin1(key.toHex(' ').toUpper())}) {
                QVERIFY2(!lastToolTip().contains(shown), qPrintable(lastToolTip()));
                QVERIFY2(!logged.contains(shown), qPrintable(logged));
            }
        }
    }

    void framesCategoryShowsOneExchange()
    {
        PtyPeer reader;
        QVERIFY(reader.useAsComPort(7));
        reader.queue({SerialReply});
        QLoggingCategory::setFilterRules("kavrel.frames=true");
        framesLog.clear();
        testHandler = qInstallMessageHandler(keepFrames);
        linkOn(7);
        qInstallMessageHandler(testHandler);
        QLoggingCategory::setFilterRules({});

        // S answered, V met with silence.
        QCOMPARE(framesLog.size(), 4);
        const QRegularExpression line("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d (->|<-) ");
        for (const QString &entry : std::as_const(framesLog))
            QVERIFY2(line.match(entry).hasMatch(), qPrintable(entry));
        QVERIFY2(framesLog[0].contains("-> 01 53 35 32 0D  <SOH>S52<CR> | sent"), qPrintable(framesLog[0]));
        QVERIFY2(
            framesLog[1].contains("<- " + QString::fromLatin1(SerialReply.toHex(' ').toUpper()) + "  <STX>S12345678")
                && framesLog[1].endsWith("<CR> | complete"),
            qPrintable(framesLog[1]));
        QVERIFY2(framesLog[2].contains("-> 01 56") && framesLog[2].contains("<SOH>V"), qPrintable(framesLog[2]));
        QVERIFY2(framesLog[3].endsWith("<- (nothing) | silence for more than 300 ms"), qPrintable(framesLog[3]));
    }
};

KAVREL_GUARDED_TEST_MAIN(TestFailureCauses)
#include "tst_failure_causes.moc"
