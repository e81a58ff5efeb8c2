#include "card/DumpFile.h"
#include "tests/support/CliRunner.h"
#include "tests/support/EmulatorProgram.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using kavrel::card::DumpFormat;
using kavrel::card::ReadDumpFile;

// Dumps without a file name take hf-mf-<UID>-dump.json, or -1, -2 ... when
// it is taken: taking a name and making the file are one step, so dumps of
// one UID into one folder at the same moment never share a name.
class DumpNamesTest : public QObject {
    Q_OBJECT

private slots:
    void dumpsAtOnceEachGetAName_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("dump") << QStringList{"dump"};
        QTest::newRow("batch dump") << QStringList{"batch", "dump", "--count", "1"};
    }
    void dumpsAtOnceEachGetAName()
    {
        QFETCH(QStringList, command);
        constexpr int Dumps = 8;
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // One reader each, all with a card of the same UID.
        std::vector<std::unique_ptr<QProcess>> readers;
        std::vector<std::unique_ptr<QProcess>> dumps;
        for (int i = 0; i < Dumps; ++i) {
            readers.push_back(std::make_unique<QProcess>());
            const QString port = StartEmulatorProgram(*readers.back(), {});
            QVERIFY(!port.isEmpty());
            dumps.push_back(std::make_unique<QProcess>());
            dumps.back()->setWorkingDirectory(folder.path());
            StartCli(*dumps.back(), QStringList{"--records", "none", "--port", port} + command);
        }
        QSet<QString> named;
        for (const auto &dump : dumps) {
            const CliRun run = FinishCli(*dump);
            QVERIFY2(run.exitCode == 0, run.err.constData());
            for (const QByteArray &line : run.out.split('\n'))
                if (line.contains(" written: "))
                    named.insert(QString::fromUtf8(line.left(line.indexOf(' '))));
        }
        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), Dumps);
        for (const QString &file : files)
            QVERIFY2(ReadDumpFile(folder.filePath(file), DumpFormat::Json).ok(), qPrintable(file));
        // A batch's lines name the card, a dump's the file.
        if (command.first() == "dump")
            QCOMPARE(named, QSet<QString>(files.cbegin(), files.cend()));
        for (const auto &reader : readers) {
            reader->terminate();
            QVERIFY(reader->waitForFinished(10000));
        }
    }
};

QTEST_GUILESS_MAIN(DumpNamesTest)
#include "tst_dump_names.moc"
