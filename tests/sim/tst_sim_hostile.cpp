#include "config/ComPorts.h"
#include "config/Settings.h"
#include "link/ReaderLink.h"
#include "protocol/Commands.h"
#include "sim/CardFile.h"
#include "tests/support/KavrelNamespaces.h"
#include "tests/support/LinkExchange.h"
#include "tests/support/ResidentMemory.h"
#include "tests/support/SpecialFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int ComPort = 6;
const QByteArray Key = "FFFFFFFFFFFF";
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
    struct stat info{};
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

    // Starts the program and returns the device path it prints first.
    static QString start(QProcess &process, const QStringList &arguments)
    {
        process.start(QStringLiteral(KAVREL_SIM_PROGRAM), arguments);
        if (!process.waitForStarted())
            return {};
        while (!process.canReadLine() && process.waitForReadyRead(10000)) {
        }
        return QString::fromLocal8Bit(process.readLine()).trimmed();
    }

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
        QVERIFY(!start(process, {"--card", linkPath, "--save", linkPath, "--com", QString::number(ComPort)}).isEmpty());
        QVERIFY(!link.open(ComPortDevice(ComPort)));
        QVERIFY(JudgeWriteBlock(ExchangeOnLink(link, WriteBlockBody(Key, 4, Data)), Data).ok());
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
        const QString image = kind == "fifo"     ? makeFifo(QStringLiteral("card.fifo"))
                              : kind == "device" ? QStringLiteral("/dev/zero")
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
        QVERIFY(!start(process, {"--com", QString::number(ComPort)}).isEmpty());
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
        QVERIFY(!start(process, {"--com", QString::number(ComPort)}).isEmpty());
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

    void hardKillLosesNoConfirmedWrite()
    {
        const QString image = dir.filePath(QStringLiteral("killed.img"));
        QFile::remove(image);
        QProcess process;
        QVERIFY(!start(process, {"--save", image, "--com", QString::number(ComPort)}).isEmpty());
        QVERIFY(!link.open(ComPortDevice(ComPort)));
        QVERIFY(JudgeWriteBlock(ExchangeOnLink(link, WriteBlockBody(Key, 4, Data)), Data).ok());
        const QByteArray other = "FFEEDDCCBBAA99887766554433221100";
        QVERIFY(JudgeWriteBlock(ExchangeOnLink(link, WriteBlockBody(Key, 200, other)), other).ok());
        // A refused write changes nothing and saves nothing new.
        QVERIFY(!JudgeWriteBlock(ExchangeOnLink(link, WriteBlockBody("A0A1A2A3A4A5", 5, Data)), Data).ok());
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
