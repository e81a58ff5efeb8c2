#include "config/Settings.h"
#include "tests/support/CliRunner.h"
#include "tests/support/EmulatedCard.h"
#include "tests/support/PtyPeer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using kavrel::config::SettingsFilePath;
using kavrel::sim::Card;
using kavrel::sim::DefaultUid;

namespace {

QByteArray settingsText()
{
    QFile file(SettingsFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ScanCommNo as the file holds it; empty when it holds none.
QString scanCommNoInFile()
{
    static const QRegularExpression line(QStringLiteral("^ScanCommNo=(.*)$"), QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(settingsText())).captured(1);
}

} // namespace

// The tool remembers the port of its last successful link in ScanCommNo, as
// the window does: COM 1 is a device that never answers, COM 3 and COM 5 are
// one reader, and another reader is no COM port at all.
class CliRememberedPortTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CountingEmulator> reader;
    std::unique_ptr<CountingEmulator> unmapped;
    std::unique_ptr<PtyPeer> silent;
    QTemporaryDir folder;

    // The settings file as an operator leaves it; before: ScanCommNo, or none.
    bool writeSettings(const QString &before) const
    {
        QFile file(SettingsFilePath());
        QDir().mkpath(QFileInfo(file).absolutePath());
        const QByteArray text = (before.isEmpty() ? QString() : "[General]\nScanCommNo=" + before + "\n\n").toUtf8()
            + "[Ports]\nCOM1=" + silent->slavePath().toUtf8() + "\nCOM3=" + reader->path().toUtf8()
            + "\nCOM5=" + reader->path().toUtf8() + "\n";
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    }

private slots:
    void init()
    {
        reader = std::make_unique<CountingEmulator>(Card(DefaultUid));
        unmapped = std::make_unique<CountingEmulator>(Card(DefaultUid));
        silent = std::make_unique<PtyPeer>();
        QVERIFY(reader->started() && unmapped->started());
        QFile::remove(folder.filePath("reader"));
        QVERIFY(QFile::link(reader->path(), folder.filePath("reader")));
    }
    void cleanup()
    {
        reader.reset();
        unmapped.reset();
        silent.reset();
    }

    void scanCommNoAfterARun_data()
    {
        QTest::addColumn<QString>("before"); // empty: not in the file
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("warning"); // empty: none about ScanCommNo
        const QStringList uid{"uid"};
        QTest::newRow("--com 3") << "" << QStringList{"--com", "3"} + uid << 0 << "3"
                                 << "";
        QTest::newRow("--com 1, which does not answer") << "7" << QStringList{"--com", "1"} + uid << 1 << "7"
                                                        << "";
        QTest::newRow("--port of COM 3's device") << "" << QStringList{"--port", "READER"} + uid << 0 << "3"
                                                  << "";
        QTest::newRow("--port of a link to it") << "" << QStringList{"--port", "LINK"} + uid << 0 << "3"
                                                << "";
        QTest::newRow("--port of COM 3 and 5, 5 remembered") << "5" << QStringList{"--port", "READER"} + uid << 0 << "5"
                                                             << "";
        QTest::newRow("--port of no COM port") << "7" << QStringList{"--port", "UNMAPPED"} + uid << 0 << "7"
                                               << "";
        QTest::newRow("the remembered port") << "5" << uid << 0 << "5"
                                             << "";
        // COM 1 is taken and said, and the setting stays as the window reads it.
        for (const char *unlisted : {"27", "0", "COM7"})
            QTest::addRow("ScanCommNo=%s", unlisted)
                << unlisted << uid << 1 << unlisted
                << QStringLiteral("ScanCommNo=%1 in %2 is no COM port (1-20); using COM 1; pick a port with --com "
                                  "or --port")
                       .arg(unlisted, SettingsFilePath());
    }
    void scanCommNoAfterARun()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, after);
        QFETCH(QString, warning);
        QVERIFY(writeSettings(before));
        arguments.replaceInStrings("READER", reader->path());
        arguments.replaceInStrings("LINK", folder.filePath("reader"));
        arguments.replaceInStrings("UNMAPPED", unmapped->path());
        const CliRun run = RunCli(arguments, 30000);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(scanCommNoInFile(), after);
        if (warning.isEmpty())
            QVERIFY2(!run.err.contains("ScanCommNo"), run.err.constData());
        else
            QVERIFY2(run.err.contains(warning.toUtf8()), run.err.constData());
        if (exitCode == 1)
            QVERIFY2(run.err.contains(silent->slavePath().toUtf8()), run.err.constData());
    }
};

QTEST_GUILESS_MAIN(CliRememberedPortTest)
#include "tst_cli_remembered_port.moc"
