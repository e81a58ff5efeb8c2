#include "config/ComPorts.h"
#include "config/Settings.h"
#include "link/ReaderLink.h"
#include "protocol/Commands.h"
#include "sim/CardFile.h"
#include "tests/support/CliRunner.h"
#include "tests/support/EmulatorProgram.h"
#include "tests/support/KeyValues.h"
#include "tests/support/LinkExchange.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/ResidentMemory.h"
#include "tests/support/SpecialFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using kavrel::card::CardImage;
using kavrel::card::DumpLoad;
using kavrel::card::Key;
using kavrel::config::ComPortDevice;
using kavrel::config::PortPathSetting;
using kavrel::config::RemovePortPathSetting;
using kavrel::config::SetPortPathSetting;
using kavrel::link::ReaderLink;
using kavrel::protocol::CardIdBody;
using kavrel::protocol::SerialNumberBody;
using kavrel::protocol::WriteBlockBody;
using kavrel::sim::Card;
using kavrel::sim::ReadCardFile;

namespace {

constexpr int ComPort = 6;
const QByteArray KeyText = "FFFFFFFFFFFF";
const Key AnyKey = KeyOf(KeyText);
const QByteArray Data = "00112233445566778899AABBCCDDEEFF";

bool serialNumberAnswered(ReaderLink &link)
{
    return JudgeSerialNumber(ExchangeOnLink(link, SerialNumberBody())).ok();
}

bool cardInField(ReaderLink &link)
{
    return JudgeCardId(ExchangeOnLink(link, CardIdBody())).ok();
}

QByteArray localPath(const QString &path)
{
    return QFile::encodeName(path);
}

mode_t fileType(const QString &path)
{
    struct stat info {};
    return ::lstat(localPath(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// Reads what the descriptor holds until a newline or the time is up.
QByteArray readLine(int fd, int timeoutMs)
{
    QByteArray line;
    QDeadlineTimer deadline(timeoutMs);
    while (!line.endsWith('\n') && !deadline.hasExpired()) {
        pollfd input{fd, POLLIN, 0};
        if (poll(&input, 1, 50) <= 0)
            continue;
        char byte = 0;
        if (::read(fd, &byte, 1) == 1)
            line += byte;
    }
    return line.trimmed();
}

// Everything the descriptor holds now and until it has been quiet for quietMs.
QByteArray drain(int fd, int quietMs)
{
    QByteArray all;
    for (;;) {
        pollfd input{fd, POLLIN, 0};
        if (poll(&input, 1, quietMs) <= 0)
            return all;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return all;
        all.append(buffer, int(n));
    }
}

// A pseudo-terminal path that no device has, as a killed emulator's link
// points at once its pseudo-terminal is gone.
QString gonePseudoTerminal()
{
    for (int n = 9000;; ++n)
        if (const QString path = QStringLiteral("/dev/pts/%1").arg(n); !QFileInfo::exists(path))
            return path;
}

// Standard error of a running process, read until it holds text or 10 s pass.
QString errorOutputWith(QProcess &process, const QString &text)
{
    QString said;
    QDeadlineTimer deadline(10000);
    while (!said.contains(text) && !deadline.hasExpired()) {
        process.waitForReadyRead(100);
        said += QString::fromLocal8Bit(process.readAllStandardError());
    }
    return said;
}

// CPU seconds the process has used, from /proc/<pid>/stat (utime + stime).
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

} // namespace

// The built kavrel-m1-sim against what the world can throw at it: a log that
// nobody reads, files that are not files, a closed terminal, endless input and
// a hard kill.
class SimHostileTest : public QObject {
    Q_OBJECT

    ReaderLink link;
    QTemporaryDir dir;

    QString makeFifo(const QString &name) const
    {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        return ::mkfifo(localPath(path).constData(), 0600) == 0 ? path : QString();
    }

private slots:
    void cleanup()
    {
        link.close();
        QVERIFY(RemovePortPathSetting(ComPort));
    }

    void logIntoAPipeNobodyReadsHoldsUpNeitherServingNorStopping()
    {
        const QString fifo = makeFifo(QStringLiteral("log"));
        QVERIFY(!fifo.isEmpty());
        const int log = ::open(localPath(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(log >= 0);
        // One page of pipe fills after a few exchanges.
        fcntl(log, F_SETPIPE_SZ, 4096);
        QProcess process;
        process.setStandardOutputFile(fifo);
        process.start(QStringLiteral(KAVREL_SIM_PROGRAM), {"--log", "--com", QString::number(ComPort)});
        QVERIFY(process.waitForStarted());
        const QByteArray device = readLine(log, 10000);
        QVERIFY2(device.startsWith("/dev/"), device.constData());
        QVERIFY(!link.open(ComPortDevice(ComPort)));

        // Far more log lines than the pipe and the waiting lines hold.
        for (int i = 0; i < 800; ++i)
            QVERIFY2(serialNumberAnswered(link), qPrintable(QString("exchange %1").arg(i)));

        // Once the log is read again, the next line says how many were lost.
        QByteArray seen = drain(log, 500);
        QVERIFY(serialNumberAnswered(link));
        seen += drain(log, 500);
        QVERIFY2(seen.contains(" log lines dropped"), seen.right(300).constData());
        QVERIFY2(seen.trimmed().split('\n').last().contains(" out "), seen.right(300).constData());

        for (int i = 0; i < 800; ++i)
            QVERIFY2(serialNumberAnswered(link), qPrintable(QString("exchange %1").arg(i)));
        link.close();
        ::kill(process.processId(), SIGTERM);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(PortPathSetting(ComPort).isEmpty());
        ::close(log);
    }

    void saveTargetThatIsNotARegularFileIsRefusedAtStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("device node") << "device";
        QTest::newRow("directory") << "directory";
        QTest::newRow("link to a FIFO") << "link to fifo";
    }
    void saveTargetThatIsNotARegularFileIsRefusedAtStart()
    {
        QFETCH(QString, kind);
        QString target;
        if (kind == "fifo") {
            target = makeFifo(QStringLiteral("save.fifo"));
        } else if (kind == "device") {
            target = SpecialFile(kind, QDir(dir.path()));
        } else if (kind == "directory") {
            target = dir.path();
        } else {
            target = dir.filePath(QStringLiteral("save.link"));
            QFile::remove(target);
            QVERIFY(QFile::link(makeFifo(QStringLiteral("save.fifo")), target));
        }
        QVERIFY(!target.isEmpty());
        const mode_t before = fileType(target);
        QProcess process;
        process.start(QStringLiteral(KAVREL_SIM_PROGRAM), {"--save", target, "--com", QString::number(ComPort)});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardOutput().isEmpty());
        const QString error = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(error.contains(target) && error.contains("not a regular file"), qPrintable(error));
        QVERIFY(PortPathSetting(ComPort).isEmpty());
        QCOMPARE(fileType(target), before);
    }

    void saveThroughALinkToARegularFileKeepsTheLink()
    {
        const QString image = dir.filePath(QStringLiteral("card.img"));
        const QString linkPath = dir.filePath(QStringLiteral("card.link"));
        QFile::remove(linkPath);
        QVERIFY(SaveCardFile(image, Card(QByteArray::fromHex("0BADCAFE"))).ok());
        QVERIFY(QFile::link(image, linkPath));
        QProcess process;
        QVERIFY(
            !StartEmulatorProgram(process, {"--card", linkPath, "--save", linkPath, "--com", QString::number(ComPort)})
                 .isEmpty());
        QVERIFY(!link.open(ComPortDevice(ComPort)));
        QVERIFY(JudgeWriteBlock(ExchangeOnLink(link, WriteBlockBody(AnyKey, 4, BlockOf(Data))), BlockOf(Data)).ok());
        link.close();
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(fileType(linkPath), mode_t(S_IFLNK));
        const DumpLoad savedLoad = ReadCardFile(image);
        QVERIFY2(savedLoad.ok(), qPrintable(savedLoad.message()));
        const CardImage &saved = savedLoad.value();
        QCOMPARE(saved.block(4), QByteArray::fromHex(Data));
        QCOMPARE(saved.block(0).left(4), QByteArray::fromHex("0BADCAFE"));
    }

    void cardImageThatIsNotARegularFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("device node") << "device";
        QTest::newRow("directory") << "directory";
    }
    void cardImageThatIsNotARegularFileIsRefused()
    {
        QFETCH(QString, kind);
        const QString image = kind == "fifo" ? makeFifo(QStringLiteral("card.fifo"))
            : kind == "device"               ? QStringLiteral("/dev/zero")
                                             : dir.path();
        QVERIFY(!image.isEmpty());
        QProcess process;
        process.start(QStringLiteral(KAVREL_SIM_PROGRAM), {"--card", image});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 1);
        const QString error = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(error.contains(image) && error.contains("not a regular file"), qPrintable(error));
    }

    void endlessInputWithoutNewlineCostsNeitherCpuNorMemory()
    {
        QProcess process;
        process.setStandardInputFile(QStringLiteral("/dev/zero"));
        QVERIFY(!StartEmulatorProgram(process, {"--com", QString::number(ComPort)}).isEmpty());
        const qint64 pid = process.processId();
        QTest::qWait(500);
        const double cpuBefore = cpuSeconds(pid);
        const qint64 residentBefore = ResidentKb(pid);
        QVERIFY(cpuBefore >= 0 && residentBefore > 0);
        QTest::qWait(2000);
        const double cpu = cpuSeconds(pid) - cpuBefore;
        const qint64 grown = ResidentKb(pid) - residentBefore;
        QVERIFY2(cpu < 0.5, qPrintable(QString("%1 s of CPU in 2 s").arg(cpu)));
        QVERIFY2(grown < 8 * 1024, qPrintable(QString("resident memory grew by %1 kB").arg(grown)));

        // Still serving, still moved by signals, still stopped by one.
        QVERIFY(!link.open(ComPortDevice(ComPort)));
        ::kill(pid, SIGUSR2);
        QTRY_VERIFY_WITH_TIMEOUT(!cardInField(link), 10000);
        link.close();
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(process.readAllStandardError().contains("no longer read"));
    }

    void overLongLineIsDroppedAndTheNextLineCounts()
    {
        QProcess process;
        QVERIFY(!StartEmulatorProgram(process, {"--com", QString::number(ComPort)}).isEmpty());
        QVERIFY(!link.open(ComPortDevice(ComPort)));
        QVERIFY(cardInField(link));
        // Were the long line kept, its tail would make "out" part of it.
        process.write(QByteArray(1000, 'o') + "\nout\n");
        QTRY_VERIFY_WITH_TIMEOUT(!cardInField(link), 10000);
        link.close();
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QVERIFY(process.readAllStandardError().contains("longer than"));
    }

    // --link leaves alone whatever stands at its path, unless it is a link
    // that a killed emulator left behind, and says what it found.
    void linkPathThatIsSomethingElseIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("what"); // DIR: the folder; PTS: a pseudo-terminal in use
        QTest::newRow("regular file") << "file"
                                      << "it is a regular file";
        QTest::newRow("folder") << "folder"
                                << "it is a folder";
        QTest::newRow("FIFO") << "fifo"
                              << "it is a FIFO";
        QTest::newRow("link to a file") << "link to file"
                                        << "it is a link to DIR/target, which exists";
        QTest::newRow("link to a pseudo-terminal in use") << "link to pts"
                                                          << "it is a link to PTS, which exists";
        QTest::newRow("link to nothing, not a pseudo-terminal")
            << "dangling link"
            << "it is a link to DIR/missing, which does not exist and is no pseudo-terminal";
    }
    void linkPathThatIsSomethingElseIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        QTemporaryDir here;
        QVERIFY(here.isValid());
        const QString path = here.filePath(QStringLiteral("reader"));
        const QString target = here.filePath(QStringLiteral("target"));
        QFile targetFile(target);
        QVERIFY(targetFile.open(QIODevice::WriteOnly));
        targetFile.write("kept\n");
        targetFile.close();
        PtyPeer inUse;
        if (kind == "file")
            QVERIFY(QFile::copy(target, path));
        else if (kind == "folder")
            QVERIFY(QDir(here.path()).mkdir(QStringLiteral("reader")));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(localPath(path).constData(), 0600), 0);
        else if (kind == "link to file")
            QVERIFY(QFile::link(target, path));
        else if (kind == "link to pts")
            QVERIFY(QFile::link(inUse.slavePath(), path));
        else
            QVERIFY(QFile::link(here.filePath(QStringLiteral("missing")), path));
        const mode_t type = fileType(path);
        const QString linkTarget = QFileInfo(path).symLinkTarget();

        QProcess process;
        process.start(QStringLiteral(KAVREL_SIM_PROGRAM), {"--link", path, "--com", QString::number(ComPort)});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardOutput().isEmpty());
        what.replace("DIR", here.path()).replace("PTS", inUse.slavePath());
        QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()),
                 "kavrel-m1-sim: cannot make the link " + path + ": " + what
                     + "; the emulator does not replace it; remove it or name another path\n");
        QCOMPARE(fileType(path), type);
        QCOMPARE(QFileInfo(path).symLinkTarget(), linkTarget);
        QVERIFY(PortPathSetting(ComPort).isEmpty());
        if (kind == "file") {
            QFile kept(path);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("kept\n"));
        }
    }

    void linkToAGonePseudoTerminalIsReplaced()
    {
        QTemporaryDir here;
        QVERIFY(here.isValid());
        const QString path = here.filePath(QStringLiteral("reader"));
        QVERIFY(QFile::link(gonePseudoTerminal(), path));
        QProcess process;
        const QString device = StartEmulatorProgram(process, {"--link", path});
        QVERIFY(device.startsWith("/dev/"));
        QCOMPARE(QFileInfo(path).symLinkTarget(), device);
        QVERIFY(!link.open(path));
        QVERIFY(serialNumberAnswered(link));
        link.close();
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(fileType(path), mode_t(0));
        QCOMPARE(QDir(here.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
    }

    // kill -9 leaves the link and the COM entry naming a pseudo-terminal that
    // is gone: the tool lists the entry as no such device, and the next
    // emulator with the same options takes both over.
    void hardKillLeavesWhatTheNextEmulatorTakesOver()
    {
        const QString linkPath = dir.filePath(QStringLiteral("killed-reader"));
        const QStringList arguments{"--link", linkPath, "--com", QString::number(ComPort)};
        QProcess killed;
        QString gone = StartEmulatorProgram(killed, arguments);
        QVERIFY(gone.startsWith("/dev/"));
        killed.kill();
        QVERIFY(killed.waitForFinished(10000));
        QCOMPARE(QFileInfo(linkPath).symLinkTarget(), gone);
        QCOMPARE(PortPathSetting(ComPort), gone);
        // Other tests open pseudo-terminals too, and one of them may get the
        // dead emulator's number before the next emulator looks (a link to a
        // live device is refused): the same stale state is made again with a
        // number far above any in use.
        int unused = 4000;
        while (QFileInfo::exists(QStringLiteral("/dev/pts/%1").arg(unused)))
            ++unused;
        gone = QStringLiteral("/dev/pts/%1").arg(unused);
        QVERIFY(QFile::remove(linkPath) && QFile::link(gone, linkPath));
        QVERIFY(SetPortPathSetting(ComPort, gone));

        const CliRun listed = RunCli({"ports"});
        QCOMPARE(listed.exitCode, 0);
        const QByteArray entry = QStringLiteral("COM%1 = %2 (no such device)").arg(ComPort).arg(gone).toUtf8();
        QVERIFY2(listed.out.contains(entry), listed.out.constData());
        const QJsonArray assigned = RunCli({"--json", "ports"}).json().value("assigned").toArray();
        QCOMPARE(assigned.size(), 1);
        QCOMPARE(assigned[0].toObject().value("present").toBool(true), false);

        QProcess next;
        const QString device = StartEmulatorProgram(next, arguments);
        QVERIFY(device.startsWith("/dev/"));
        QCOMPARE(QFileInfo(linkPath).symLinkTarget(), device);
        QCOMPARE(PortPathSetting(ComPort), device);
        // The kernel may hand the same pseudo-terminal to the next emulator,
        // and then there is nothing to say about the entry.
        if (device != gone) {
            const QString note
                = QStringLiteral("Ports/COM%1 named %2, which is gone; it names %3 now").arg(ComPort).arg(gone, device);
            QVERIFY(errorOutputWith(next, note).contains(note));
        }
        QVERIFY(!link.open(ComPortDevice(ComPort)));
        QVERIFY(serialNumberAnswered(link));
        link.close();
        next.terminate();
        QVERIFY(next.waitForFinished(10000));
        QCOMPARE(next.exitCode(), 0);
        QVERIFY(PortPathSetting(ComPort).isEmpty());
        QCOMPARE(fileType(linkPath), mode_t(0));
    }

    // A second emulator on the same COM port takes the entry over from one
    // that still runs; the first, stopping, leaves the second's entry alone.
    void comEntryTakenOverOutlivesTheFirstEmulator()
    {
        const QStringList arguments{"--com", QString::number(ComPort)};
        QProcess first;
        const QString firstDevice = StartEmulatorProgram(first, arguments);
        QVERIFY(!firstDevice.isEmpty());
        QProcess second;
        const QString secondDevice = StartEmulatorProgram(second, arguments);
        QVERIFY(!secondDevice.isEmpty());
        const QString note
            = QStringLiteral("Ports/COM%1 named %2; it names %3 now, and is removed when the emulator stops")
                  .arg(ComPort)
                  .arg(firstDevice, secondDevice);
        QVERIFY(errorOutputWith(second, note).contains(note));
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(PortPathSetting(ComPort), secondDevice);
        second.terminate();
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(PortPathSetting(ComPort).isEmpty());
    }

    void hardKillLosesNoConfirmedWrite()
    {
        const QString image = dir.filePath(QStringLiteral("killed.img"));
        QFile::remove(image);
        QProcess process;
        QVERIFY(!StartEmulatorProgram(process, {"--save", image, "--com", QString::number(ComPort)}).isEmpty());
        QVERIFY(!link.open(ComPortDevice(ComPort)));
        QVERIFY(JudgeWriteBlock(ExchangeOnLink(link, WriteBlockBody(AnyKey, 4, BlockOf(Data))), BlockOf(Data)).ok());
        const QByteArray other = "FFEEDDCCBBAA99887766554433221100";
        QVERIFY(
            JudgeWriteBlock(ExchangeOnLink(link, WriteBlockBody(AnyKey, 200, BlockOf(other))), BlockOf(other)).ok());
        // A refused write changes nothing and saves nothing new.
        QVERIFY(!JudgeWriteBlock(ExchangeOnLink(link, WriteBlockBody(KeyOf("A0A1A2A3A4A5"), 5, BlockOf(Data))),
                                 BlockOf(Data))
                     .ok());
        link.close();
        process.kill();
        QVERIFY(process.waitForFinished(10000));
        const DumpLoad savedLoad = ReadCardFile(image);
        QVERIFY2(savedLoad.ok(), qPrintable(savedLoad.message()));
        const CardImage &saved = savedLoad.value();
        QCOMPARE(saved.block(4), QByteArray::fromHex(Data));
        QCOMPARE(saved.block(200), QByteArray::fromHex(other));
        QCOMPARE(saved.block(5), QByteArray(16, '\0'));
    }
};

QTEST_GUILESS_MAIN(SimHostileTest)
#include "tst_sim_hostile.moc"
