#include "tests/e2e/ReadmeExamples.h"
#include "tests/support/EmulatorProgram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <vector>

namespace {

constexpr int CommandTimeoutMs = 60000;

// Files the examples take that no earlier example makes: what the reader
// brings (the site's keys and master key, a folder the README says to make),
// and the files the README shows whole (the limits file, a fields file, a
// cards' table).
struct Fixture {
    QString name; // ending in "/": a folder
    QString contents;
    QString readmePrefix; // else: the README's code block whose first line starts so
    QFileDevice::Permissions permissions
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
};
const QList<Fixture> Fixtures{
    {"site.keys", "FFFFFFFFFFFF\nA0A1A2A3A4A5\n", {}},
    {"site.key", "00112233445566778899AABBCCDDEEFF", {}, QFileDevice::ReadOwner | QFileDevice::WriteOwner},
    {"dumps/", {}, {}},
    {"limits.json", {}, "{\"version\""},
    {"fields.json", {}, "{\"fields\""},
    {"employees.csv", {}, "employee,"},
};

// What the README names that this test has its own way: the reader's device
// is the emulator's link; the emulator the README starts lies in the scratch
// folder, with the programs of this build. A network reader or a database
// server is not here: such lines are left out, saying why.
struct Substitution {
    QRegularExpression pattern;
    QString replacement;
    QString missing; // when not empty, the line is left out for this reason
};
QList<Substitution> Substitutions(const QString &reader, const QString &scratch)
{
    return {
        {QRegularExpression("/dev/ttyUSB0\\b"), reader, {}},
        {QRegularExpression("/dev/serial/by-id/\\S+"), reader, {}},
        {QRegularExpression("/tmp/kavrel-reader\\b"), scratch + "/kavrel-reader", {}},
        {QRegularExpression("^build/bin/"), KAVREL_TOOL_DIR "/", {}},
        {QRegularExpression("\\b(tcp|rfc2217)://"), {}, "needs a reader served by ser2net on the network"},
        {QRegularExpression("\\bpostgres(ql)?://"), {}, "needs a PostgreSQL server"},
    };
}

// A batch without --count runs until Ctrl+C, as the README shows it: it
// gets SIGINT once it has reported a card.
bool runsUntilInterrupted(const QString &command)
{
    return command.contains(QLatin1String(" batch ")) && !command.contains(QLatin1String("--count"));
}

QString tail(const QByteArray &text)
{
    return QString::fromLocal8Bit(text).trimmed().split('\n').mid(-6).join(QStringLiteral("\n    "));
}

} // namespace

// Every example of README.md, read as it stands, run in order in a scratch
// folder against the emulator (COM 3, a fresh card), through sh with this
// build's programs on PATH; each ends as its comment says (exit status 0
// unless it says another).
class ReadmeExamplesTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;
    QProcessEnvironment environment;
    QProcess emulator;
    QString reader;
    std::vector<std::unique_ptr<QProcess>> servers;

    std::unique_ptr<QProcess> shell(const QString &command)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(scratch.path());
        process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        process->closeWriteChannel();
        return process;
    }

    // Why the example failed; empty when it ended as the README says.
    QString run(const ReadmeExample &example, const QString &command)
    {
        if (example.background()) {
            // exec: the process is the program, so the end of the test stops it.
            QString program = command;
            program.truncate(program.lastIndexOf('&'));
            servers.push_back(shell("exec " + program));
            QProcess &server = *servers.back();
            if (!server.waitForReadyRead(CommandTimeoutMs))
                return "printed nothing: " + tail(server.readAllStandardError());
            return {};
        }
        const std::unique_ptr<QProcess> process = shell(runsUntilInterrupted(command) ? "exec " + command : command);
        if (runsUntilInterrupted(command)) {
            if (!process->waitForReadyRead(CommandTimeoutMs))
                return "reported no card: " + tail(process->readAllStandardError());
            ::kill(pid_t(process->processId()), SIGINT);
        }
        if (!process->waitForFinished(CommandTimeoutMs)) {
            process->kill();
            process->waitForFinished();
            return QStringLiteral("did not end within %1 s").arg(CommandTimeoutMs / 1000);
        }
        const int status = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        if (status == example.expectedExitStatus())
            return {};
        return QStringLiteral("exit status %1, the README says %2:\n    %3")
            .arg(status)
            .arg(example.expectedExitStatus())
            .arg(tail(process->readAllStandardError()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", QStringLiteral(KAVREL_TOOL_DIR ":") + environment.value("PATH"));
        environment.insert("XDG_CONFIG_HOME", scratch.filePath("config"));
        environment.insert("XDG_DATA_HOME", scratch.filePath("data"));
        emulator.setProcessEnvironment(environment);
        reader = scratch.filePath("reader");
        QVERIFY(!StartEmulatorProgram(emulator, {"--link", reader, "--com", "3"}).isEmpty());
    }

    void cleanupTestCase()
    {
        for (const auto &server : servers) {
            server->terminate();
            server->waitForFinished();
        }
        emulator.terminate();
        emulator.waitForFinished();
    }

    void everyExampleRunsInOrder()
    {
        QFile file(QStringLiteral(KAVREL_README));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QString readme = QString::fromUtf8(file.readAll());
        for (const Fixture &fixture : Fixtures) {
            if (fixture.name.endsWith('/')) {
                QVERIFY(QDir(scratch.path()).mkpath(fixture.name));
                continue;
            }
            const auto shown = fixture.readmePrefix.isEmpty() ? std::optional(fixture.contents)
                                                              : ReadmeCodeBlock(readme, fixture.readmePrefix);
            QVERIFY2(shown, qPrintable("README.md shows no code block that starts with " + fixture.readmePrefix));
            QFile out(scratch.filePath(fixture.name));
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(shown->toUtf8() + '\n') > 0);
            QVERIFY(out.setPermissions(fixture.permissions));
        }

        const QList<ReadmeExample> examples = ReadmeExamples(readme);
        QVERIFY2(!examples.isEmpty(), "README.md shows no example of kavrel-m1-cli");
        QStringList failed;
        for (const ReadmeExample &example : examples) {
            QString command = example.command;
            QString missing;
            for (const Substitution &substitution : Substitutions(reader, scratch.path())) {
                if (!substitution.pattern.match(command).hasMatch())
                    continue;
                if (!substitution.missing.isEmpty()) {
                    missing = substitution.missing;
                    break;
                }
                command.replace(substitution.pattern, substitution.replacement);
            }
            if (!missing.isEmpty()) {
                qInfo("README.md:%d: left out, %s: %s", example.line, qPrintable(missing), qPrintable(example.command));
                continue;
            }
            const QString failure = run(example, command);
            if (failure.isEmpty()) {
                qInfo("README.md:%d: ran: %s", example.line, qPrintable(example.command));
                continue;
            }
            qWarning("README.md:%d: %s\n  %s", example.line, qPrintable(example.command), qPrintable(failure));
            failed.append(QString::number(example.line));
        }
        QVERIFY2(
            failed.isEmpty(),
            qPrintable(
                QStringLiteral("the examples on README.md lines %1 failed, as said above").arg(failed.join(", "))));
    }
};

QTEST_GUILESS_MAIN(ReadmeExamplesTest)
#include "tst_readme_examples.moc"
