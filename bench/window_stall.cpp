// The window's thread while each of the seven operations runs against the
// emulator paced at the reader's line speed: a timer asks to fire every
// millisecond, and the longest time between two of its ticks is the longest
// the window could not answer (goal: under 20 ms). The tones are silent but
// take their time, as a real one does. Run it offscreen or under a display.
#include "app/GuardedApplication.h"
#include "config/Settings.h"
#include "sim/EmulatorServer.h"
#include "ui/TfrmMain.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>

using kavrel::app::GuardedApplication;
using kavrel::config::SetPortPathSetting;
using kavrel::sim::EmulatorOptions;
using kavrel::sim::EmulatorServer;
using kavrel::ui::TfrmMain;

namespace {

class SilentTone : public kavrel::operations::Tone {
public:
    void Beep(int, int durationMs) override { QThread::msleep(durationMs); }
};

struct Stall {
    qint64 longestGapMs = 0;
    qint64 operationMs = 0;
};

Stall measure(TfrmMain &form, const char *button)
{
    QElapsedTimer clock;
    qint64 last = 0;
    Stall stall;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        stall.longestGapMs = std::max(stall.longestGapMs, now - last);
        last = now;
    });
    QSignalSpy ended(&form, &TfrmMain::operationEnded);
    clock.start();
    ticks.start(1);
    QTimer::singleShot(5, [&] { QTest::mouseClick(form.findChild<QPushButton *>(button), Qt::LeftButton); });
    (void)QTest::qWaitFor([&] { return ended.count() > 0; }, 30000);
    ticks.stop();
    stall.operationMs = clock.elapsed();
    return stall;
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    GuardedApplication application(argc, argv);
    EmulatorOptions options;
    options.baud = 115200;
    EmulatorServer server(options);
    if (!server.start() || !SetPortPathSetting(1, server.slavePath())) {
        std::fprintf(stderr, "bench_window_stall: the emulator did not start\n");
        return 1;
    }
    SilentTone tone;
    TfrmMain form(tone);
    form.show();
    form.findChild<QComboBox *>("cmbPort")->setCurrentIndex(0);
    form.findChild<QLineEdit *>("edWrite")->setText("00112233445566778899AABBCCDDEEFF");
    form.findChild<QComboBox *>("cmbSector")->setCurrentIndex(1);
    std::printf("longest stall of the window's thread during each operation, emulator at 115200 baud "
                "(goal: under 20 ms):\n");
    qint64 worst = 0;
    for (const char *button :
         {"btnLink", "btnCard", "btnRead", "btnWrite", "btnKey", "btnPageRead", "btnMultiSector"}) {
        const Stall stall = measure(form, button);
        worst = std::max(worst, stall.longestGapMs);
        std::printf("  %-15s %3lld ms stall in %5lld ms\n", button, static_cast<long long>(stall.longestGapMs),
                    static_cast<long long>(stall.operationMs));
    }
    std::printf("worst: %lld ms\n", static_cast<long long>(worst));
    return 0;
}
