// What a device that keeps talking costs the tool: kavrel-m1-cli runs `info`
// on a pseudo-terminal flooded with NMEA sentences as fast as it takes them,
// and on one that sends a byte every 150 ms, where S's deadline ends the run
// (SIGINT after ten seconds, should it not). Printed: the wall time, the CPU time of the tool as a share
// of the wall time (goal: under 10 % of a core while it waits out a line that
// keeps talking) and its peak resident memory (goal: under 40 MB).
#include "tests/support/TalkingLine.h"

#include <QElapsedTimer>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Cost {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakMegabytes = 0;
    int exitStatus = -1;
};

// Runs the tool on the device; SIGINT once it has run for interruptAfterMs.
Cost run(const QString &device, int interruptAfterMs)
{
    QElapsedTimer wall;
    wall.start();
    const pid_t child = fork();
    if (child == 0) {
        const QByteArray path = device.toLocal8Bit();
        execl(KAVREL_CLI_PROGRAM, KAVREL_CLI_PROGRAM, "--port", path.constData(), "info", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    bool interrupted = false;
    while (wait4(child, &status, WNOHANG, &usage) == 0) {
        if (!interrupted && wall.elapsed() >= interruptAfterMs) {
            kill(child, SIGINT);
            interrupted = true;
        }
        usleep(1000);
    }
    Cost cost;
    cost.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    cost.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    cost.peakMegabytes = double(usage.ru_maxrss) / 1024.0;
    cost.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return cost;
}

void print(const char *what, const Cost &cost)
{
    std::printf("%-44s %6.2f s wall, CPU %5.1f %% of a core, peak %5.1f MB, exit %d\n", what, cost.wallSeconds,
                100.0 * cost.cpuSeconds / cost.wallSeconds, cost.peakMegabytes, cost.exitStatus);
}

} // namespace

int main()
{
    {
        const TalkingLine flood(NmeaSentences, 0);
        print("a line that floods (ended by the byte budget)", run(flood.slavePath(), 10000));
    }
    {
        const TalkingLine drip("x", 150);
        print("a line that drips (ended by S's deadline)", run(drip.slavePath(), 10000));
    }
    return 0;
}
