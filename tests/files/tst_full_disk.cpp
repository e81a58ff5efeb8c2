#include "tests/support/CliRunner.h"
#include "tests/support/EmulatorProgram.h"
#include "tests/support/FileLines.h"
#include "tests/support/SmallDisk.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// %DISK% is the small disk, %OUT% a folder elsewhere, %PORT% the emulator.
QStringList filledIn(QStringList arguments, const SmallDisk &disk, const QString &out, const QString &port)
{
    for (QString &argument : arguments)
        argument.replace("%DISK%", disk.path()).replace("%OUT%", out).replace("%PORT%", port);
    return arguments;
}

const QString NoSpace = QStringLiteral("No space left on device");

// Adds copies of the file's last line until its last page has less room left
// than half a line: a record of that length no longer fits there.
bool padToPageEnd(const QString &path)
{
    const QList<QByteArray> lines = FileLines(path);
    const QByteArray line = lines.isEmpty() ? QByteArray() : lines.last() + '\n';
    QFile file(path);
    if (line.size() < 2 || !file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const qint64 page = 4096;
    while (page - file.size() % page >= line.size() / 2)
        if (file.write(line) != line.size() || !file.flush())
            return false;
    return true;
}

} // namespace

// Every file the programs replace keeps its old bytes when the disk is full,
// and the program says so with the system's reason; a record that does not
// fit leaves the file it was to be added to as it was. The programs run
// against the emulator, on a tmpfs of 32 KiB that is filled between a first
// run, which leaves a good file, and a second.
class FullDiskTest : public QObject {
    Q_OBJECT

public:
    explicit FullDiskTest(const QString &unavailable)
        : unavailable_(unavailable)
    {}

private:
    QString unavailable_;

private slots:
    void filesKeepTheirBytesOnAFullDisk_data()
    {
        QTest::addColumn<QStringList>("emulator"); // the emulator's arguments
        QTest::addColumn<QStringList>("setUp");    // a run before the first; empty: none
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second"); // empty: the first again
        QTest::addColumn<qint64>("left");        // bytes left free on the disk
        QTest::addColumn<bool>("emulatorSays");  // the emulator's save, not the tool, fails
        QTest::addColumn<QString>("padded");     // a file filled near to its last page's end; empty: none

        const QStringList tool{"--records", "none", "--port", "%PORT%"};
        const auto replaced = [&](const char *name, const QStringList &arguments, qint64 left = 0) {
            QTest::newRow(name) << QStringList{} << QStringList{} << tool + arguments << QStringList{} << left << false
                                << QString();
        };
        // A card's record is shorter than what the log's last page has left,
        // so the log is first filled with copies of its last line.
        const auto appended = [&](const char *name, const QString &log) {
            const QStringList batch{"batch", "dump", "--dir", "%OUT%", "--count", "1", "--log", "%DISK%/" + log};
            QTest::newRow(name) << QStringList{} << QStringList{} << tool + batch << QStringList{} << qint64(0) << false
                                << log;
        };
        replaced("dump .mct", {"dump", "%DISK%/d.mct"});
        replaced("dump .mct, 4 KiB left", {"dump", "%DISK%/d.mct"}, 4096);
        replaced("dump .bin", {"dump", "%DISK%/d.bin"});
        replaced("dump .eml", {"dump", "%DISK%/d.eml"});
        replaced("dump .json", {"dump", "%DISK%/d.json"});
        replaced("batch dump", {"batch", "dump", "--dir", "%DISK%", "--count", "1"});
        replaced("keys --save", {"keys", "--save", "%DISK%/found.keys"});
        replaced("selftest --junit", {"selftest", "--junit", "%DISK%/units.xml"});
        replaced("selftest --report", {"selftest", "--report", "%DISK%/units.jsonl"});
        appended("batch --log .csv", "log.csv");
        appended("batch --log .jsonl", "log.jsonl");
        const QStringList store{"--records", "sqlite:%OUT%/records.sqlite"};
        QTest::newRow("records export") << QStringList{}
                                        << store + QStringList{"--port", "%PORT%", "dump", "%OUT%/card.json"}
                                        << store + QStringList{"records", "export", "%DISK%/records.csv"}
                                        << QStringList{} << qint64(0) << false << QString();
        QTest::newRow("the emulator's --save")
            << QStringList{"--save", "%DISK%/card.mct"} << QStringList{}
            << tool + QStringList{"write", "4", "00112233445566778899AABBCCDDEEFF"}
            << tool + QStringList{"write", "4", "FFEEDDCCBBAA99887766554433221100"} << qint64(0) << true << QString();
    }
    void filesKeepTheirBytesOnAFullDisk()
    {
        QFETCH(QStringList, emulator);
        QFETCH(QStringList, setUp);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(qint64, left);
        QFETCH(bool, emulatorSays);
        QFETCH(QString, padded);
        // Room for a JSON dump and its replacement.
        KAVREL_SMALL_DISK_OR_SKIP(unavailable_, disk, 128);
        QTemporaryDir out;
        QVERIFY(out.isValid());
        QProcess reader;
        const QString port = StartEmulatorProgram(reader, filledIn(emulator, disk, out.path(), ""));
        QVERIFY2(!port.isEmpty(), reader.readAllStandardError().constData());
        const auto run
            = [&](const QStringList &arguments) { return RunCli(filledIn(arguments, disk, out.path(), port), 60000); };

        if (!setUp.isEmpty()) {
            const CliRun made = run(setUp);
            QVERIFY2(made.exitCode == 0, made.err.constData());
        }
        const CliRun good = run(first);
        QVERIFY2(good.exitCode == 0, good.err.constData());
        if (!padded.isEmpty())
            QVERIFY(padToPageEnd(disk.filePath(padded)));
        const QMap<QString, QByteArray> before = disk.contents();
        QVERIFY(!before.isEmpty());

        QVERIFY(disk.fill(left));
        const CliRun full = run(second.isEmpty() ? first : second);
        if (emulatorSays) {
            // The card took the write; its file could not, and says why.
            QVERIFY2(full.exitCode == 0, full.err.constData());
            reader.terminate();
            QVERIFY(reader.waitForFinished(10000));
            const QByteArray said = reader.readAllStandardError();
            QVERIFY2(said.contains(disk.filePath("card.mct").toUtf8() + ": cannot be written: " + NoSpace.toUtf8()),
                     said.constData());
            QCOMPARE(reader.exitCode(), 1);
        } else {
            QCOMPARE(full.exitCode, 2);
            QVERIFY2(full.err.contains(NoSpace.toUtf8()), full.err.constData());
        }
        // Byte for byte as before, and nothing beside it: no temporary file,
        // no empty file under a dump's name.
        QCOMPARE(disk.contents(), before);
    }
};

KAVREL_SMALL_DISK_TEST_MAIN(FullDiskTest)
#include "tst_full_disk.moc"
