#include "Version.h"
#include "app/WindowCommandLine.h"
#include "result/ExitStatus.h"

#include <QProcess>
#include <QTest>

using kavrel::app::ReadWindowCommandLine;
using kavrel::app::WindowCommandLine;
using kavrel::result::ExitUsage;

using Request = WindowCommandLine::Request;

Q_DECLARE_METATYPE(WindowCommandLine::Request)

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built window program; only command lines that never open the
// window are run, so it ends by itself.
Run runProgram(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KAVREL_WINDOW_PROGRAM), arguments);
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished();
        return {};
    }
    if (program.exitStatus() != QProcess::NormalExit)
        return {};
    return {program.exitCode(), QString::fromLocal8Bit(program.readAllStandardOutput()),
            QString::fromLocal8Bit(program.readAllStandardError())};
}

QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

} // namespace

class TestWindowCommandLine : public QObject {
    Q_OBJECT

private slots:
    void readsRequest_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Request>("request");
        QTest::addColumn<QString>("textPart");

        const auto row = [](const char *name, QStringList arguments, Request request, const char *textPart) {
            arguments.prepend(QStringLiteral("kavrel-m1"));
            QTest::newRow(name) << arguments << request << QString::fromLatin1(textPart);
        };
        row("nothing", {}, Request::OpenWindow, "");
        row("--help", {"--help"}, Request::ShowHelp, "Usage: kavrel-m1 [OPTION]...\n");
        row("-h", {"-h"}, Request::ShowHelp, "Usage: kavrel-m1");
        row("--version", {"--version"}, Request::ShowVersion, "kavrel-m1 ");
        row("-v", {"-v"}, Request::ShowVersion, "kavrel-m1 ");
        row("help wins over version", {"--version", "--help"}, Request::ShowHelp, "Usage: kavrel-m1");
        row("help among Qt's options", {"-platform", "offscreen", "--help"}, Request::ShowHelp, "Usage: kavrel-m1");
        row("version after an unknown option", {"--bogus", "--version"}, Request::ShowVersion, "kavrel-m1 ");
        row("unknown long option", {"--bogus"}, Request::Refuse, "kavrel-m1: Unknown option 'bogus'.\n");
        row("unknown short option", {"-x"}, Request::Refuse, "Unknown option 'x'");
        // A single-dash word is one option, not the letters -h and -v in a bundle.
        row("letters of help and version", {"-hv"}, Request::Refuse, "Unknown option 'hv'");
        row("Qt word holding an h", {"-stylesheet", "x.qss"}, Request::Refuse, "Unknown option 'stylesheet'");
        row("stray argument", {"card.mct"}, Request::Refuse, "kavrel-m1: unexpected argument 'card.mct'\n");
    }

    void readsRequest()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Request, request);
        QFETCH(QString, textPart);

        const WindowCommandLine commandLine = ReadWindowCommandLine(arguments);
        QCOMPARE(commandLine.request, request);
        QVERIFY2(commandLine.text.contains(textPart), qPrintable(commandLine.text));
        if (request == Request::Refuse)
            QVERIFY(commandLine.text.endsWith(QStringLiteral("Try 'kavrel-m1 --help' for more information.\n")));
        QCOMPARE(commandLine.answersAlone(), request == Request::ShowHelp || request == Request::ShowVersion);
    }

    void versionIsTheProjectVersion()
    {
        const WindowCommandLine commandLine
            = ReadWindowCommandLine({QStringLiteral("kavrel-m1"), QStringLiteral("-v")});
        QCOMPARE(commandLine.text, QStringLiteral("kavrel-m1 %1\n").arg(KavrelVersion));
    }

    void helpTellsWhatAUserNeeds_data()
    {
        QTest::addColumn<QString>("part");
        QTest::newRow("usage") << QStringLiteral("Usage: kavrel-m1 [OPTION]...");
        QTest::newRow("help option") << QStringLiteral("-h, --help");
        QTest::newRow("version option") << QStringLiteral("-v, --version");
        QTest::newRow("Qt's options") << QStringLiteral("-platform");
        QTest::newRow("exit status") << QStringLiteral("Exit status:");
        QTest::newRow("usage status") << QStringLiteral("  2  ");
        QTest::newRow("settings file") << QStringLiteral("~/.config/TIRAX/KAVRELConfig.conf");
        QTest::newRow("dialout group") << QStringLiteral("'dialout'");
        QTest::newRow("man page") << QStringLiteral("man kavrel-m1");
    }

    void helpTellsWhatAUserNeeds()
    {
        QFETCH(QString, part);
        const WindowCommandLine commandLine
            = ReadWindowCommandLine({QStringLiteral("kavrel-m1"), QStringLiteral("--help")});
        QVERIFY2(commandLine.text.contains(part), qPrintable(commandLine.text));
    }

    void programAnswersWithoutADisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("help") << QStringLiteral("--help") << ReadWindowCommandLine({"kavrel-m1", "--help"}).text;
        QTest::newRow("version") << QStringLiteral("--version") << QStringLiteral("kavrel-m1 %1\n").arg(KavrelVersion);
    }

    void programAnswersWithoutADisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        const Run run = runProgram({option}, withoutDisplay());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, expected);
        QCOMPARE(run.err, QString());
    }

    // Qt's own options are taken out by the application object; what is left
    // is refused on standard error with status 2, before any window opens.
    void programRefusesWhatItDoesNotKnow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << QStringLiteral("Unknown option 'bogus'.");
        QTest::newRow("stray argument after Qt's options")
            << QStringList{"-reverse", "-style", "fusion", "stray"} << QStringLiteral("unexpected argument 'stray'");
    }

    void programRefusesWhatItDoesNotKnow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run run = runProgram(QStringList{"-platform", "offscreen"} + arguments, withoutDisplay());
        QCOMPARE(run.exitCode, int(ExitUsage));
        QCOMPARE(run.out, QString());
        // Qt may warn about the environment on the lines before.
        const QString refusal
            = QStringLiteral("kavrel-m1: %1\nTry 'kavrel-m1 --help' for more information.\n").arg(message);
        QVERIFY2(run.err.endsWith(refusal), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestWindowCommandLine)
#include "tst_window_command_line.moc"
