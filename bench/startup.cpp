#include "app/GuardedApplication.h"
#include "ui/AlsaTone.h"
#include "ui/TfrmMain.h"

#include <QFile>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

using kavrel::app::GuardedApplication;
using kavrel::ui::AlsaTone;
using kavrel::ui::TfrmMain;

// Starts the window as kavrel-m1 does and prints the time from the start of
// the process to the window's first paint, then the resident memory after the
// window has sat idle for a second. Run it under a display (xvfb-run) or
// offscreen.

namespace {

// Milliseconds since the kernel started this process: /proc/self/stat holds
// the start in clock ticks since boot (field 22), so the figure is good to
// one tick, 10 ms on most kernels.
double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The program name (field 2) may hold blanks; count from after it.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6 - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A /proc file tells no size, so it is read whole rather than by line.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            std::printf("start-up to window shown: %.0f ms (goal: under 300 ms)\n", msSinceProcessStart());
            QTimer::singleShot(1000, [] {
                std::printf("resident memory once idle: %.1f MB (goal: under 60 MB)\n", residentMegabytes());
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char *argv[])
{
    GuardedApplication application(argc, argv);
    AlsaTone tone;
    TfrmMain frmMain(tone);
    FirstPaint firstPaint;
    frmMain.installEventFilter(&firstPaint);
    frmMain.show();
    return application.exec();
}
