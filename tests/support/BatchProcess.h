#pragma once

#include "tests/support/CliRunner.h"

#include <QProcess>

// A batch run of the tool, read as it goes: its per-card lines on standard
// output and its "waiting for a card" lines on standard error.
class BatchProcess {
public:
    static constexpr int WaitMs = 30000;

    explicit BatchProcess(const QStringList &arguments) { StartCli(process_, arguments); }
    ~BatchProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // The next line on standard output; empty when none comes in time.
    QByteArray nextLine()
    {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(WaitMs))
                return {};
        return process_.readLine().trimmed();
    }

    // Waits until the batch has said n times in all that it waits for a card.
    bool waitingFor(int n)
    {
        while (err_.count("waiting for a card") < n) {
            if (process_.state() == QProcess::NotRunning)
                return false;
            process_.waitForReadyRead(100);
            err_ += process_.readAllStandardError();
        }
        return true;
    }

    CliRun finish(int timeoutMs = WaitMs)
    {
        CliRun run = FinishCli(process_, timeoutMs);
        run.err.prepend(err_);
        return run;
    }

    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
    QByteArray err_;
};
