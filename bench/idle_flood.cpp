// What a device that keeps talking costs the window while it idles: the
// window's controller links on a pseudo-terminal where NMEA sentences flow
// (at the reader's line rate, 11 520 bytes/s, and as fast as the line takes
// them), the link fails, and the port stays open on the controller's thread,
// whose event loop keeps reading it. Printed for each: the resident memory
// when the idle time begins and when it ends, and the CPU time of the
// process over it as a share of a core (goals: memory flat within a few MB,
// CPU under 1 % of a core). The device talks from a child process, so its own
// CPU is not counted. Argument: the idle seconds (default 10).
#include "config/Settings.h"
#include "tests/support/ResidentMemory.h"
#include "tests/support/TalkingLine.h"
#include "ui/operations/ReaderController.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using kavrel::config::SetPortPathSetting;
using kavrel::operations::OperationRequest;
using kavrel::operations::OperationResult;
using kavrel::operations::ReaderController;

namespace {

class SilentTone : public kavrel::operations::Tone {
public:
    void Beep(int, int) override {}
};

// A child process that talks on a pseudo-terminal until it is killed; the
// slave's path, or empty when it did not start.
struct TalkingChild {
    pid_t pid = -1;
    QString path;
};

TalkingChild startTalking(int gapMs)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const TalkingLine line(NmeaSentences, gapMs);
        const QByteArray path = line.slavePath().toLocal8Bit() + '\n';
        (void)!::write(pipeFds[1], path.constData(), size_t(path.size()));
        ::close(pipeFds[1]);
        for (;;)
            ::pause();
    }
    ::close(pipeFds[1]);
    char buffer[256] = {};
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer - 1);
    ::close(pipeFds[0]);
    if (n <= 1)
        return {pid, {}};
    return {pid, QString::fromLocal8Bit(buffer, int(n - 1))};
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void measure(const char *what, const TalkingChild &child, int idleSeconds)
{
    if (child.path.isEmpty() || !SetPortPathSetting(1, child.path)) {
        std::printf("%-46s the talking device did not start\n", what);
        return;
    }
    SilentTone tone;
    {
        ReaderController controller(tone);
        QEventLoop linked;
        QString cause;
        QObject::connect(&controller, &ReaderController::finished, &linked, [&](const OperationResult &result) {
            cause = result.success ? QStringLiteral("linked") : result.cause;
            linked.quit();
        });
        OperationRequest link;
        link.kind = OperationRequest::Kind::Link;
        link.portNo = 1;
        controller.start(link);
        linked.exec();
        const qint64 rssBefore = ResidentKb(QCoreApplication::applicationPid());
        const double cpuBefore = cpuSeconds();
        runEventLoop(idleSeconds * 1000);
        const double cpu = cpuSeconds() - cpuBefore;
        const qint64 rssAfter = ResidentKb(QCoreApplication::applicationPid());
        std::printf("%-46s RSS %7.1f MB -> %7.1f MB over %d s idle, CPU %5.1f %% of a core (port %s)\n", what,
                    double(rssBefore) / 1024.0, double(rssAfter) / 1024.0, idleSeconds, 100.0 * cpu / idleSeconds,
                    controller.openPortNo() > 0 ? "open" : "closed");
        std::printf("  link: %s\n", qPrintable(cause.left(120)));
    }
}

void stop(const TalkingChild &child)
{
    if (child.pid <= 0)
        return;
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, nullptr, 0);
}

} // namespace

int main(int argc, char *argv[])
{
    const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // The talking devices start before this process has threads of its own.
    // Two sentences every 12 ms are about the reader's line rate.
    const TalkingChild lineRate = startTalking(12);
    const TalkingChild fullSpeed = startTalking(0);
    // The bench's own settings, never the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    std::printf("the line rate: %.0f bytes/s\n", double(NmeaSentences.size()) * 1000.0 / 12.0);
    measure("an idle window on NMEA at the line rate", lineRate, idleSeconds);
    measure("an idle window on NMEA as fast as it goes", fullSpeed, idleSeconds);
    stop(lineRate);
    stop(fullSpeed);
    return 0;
}
