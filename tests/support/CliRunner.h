#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

// The built kavrel-m1-cli run as a script runs it: standard input closed,
// nothing a terminal. KAVREL_CLI_PROGRAM names the program.

struct CliRun {
    int exitCode = -1; // -1 when it did not finish in time or crashed
    QByteArray out;
    QByteArray err;

    // The --json document on standard output; empty when there is none.
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
};

inline void StartCli(QProcess &process, const QStringList &arguments)
{
    process.start(QStringLiteral(KAVREL_CLI_PROGRAM), arguments);
    process.closeWriteChannel();
}

inline CliRun FinishCli(QProcess &process, int timeoutMs = 120000)
{
    CliRun run;
    if (!process.waitForFinished(timeoutMs))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline CliRun RunCli(const QStringList &arguments, int timeoutMs = 120000)
{
    QProcess process;
    StartCli(process, arguments);
    return FinishCli(process, timeoutMs);
}

// The same with input written to its standard input, then closed.
inline CliRun RunCliWithInput(const QStringList &arguments, const QByteArray &input, int timeoutMs = 120000)
{
    QProcess process;
    process.start(QStringLiteral(KAVREL_CLI_PROGRAM), arguments);
    process.write(input);
    process.closeWriteChannel();
    return FinishCli(process, timeoutMs);
}
