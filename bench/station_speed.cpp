// The station window testing unit after unit on 1, 4 and 8 emulated readers
// at once, each paced at 115200 baud with a card module that takes 50 ms
// longer for each card command (about 2 s a unit), the records in SQLite and
// both reports shared: an operator plugs the next unit in as soon as the
// tile waits for it, and takes it out once its verdict is in. It prints the
// units an hour, their ratio to N times one reader's (goal: over 0.95 N) and
// the longest time the window's thread could not answer while they ran
// (goal: under 20 ms; a timer asks to fire every millisecond). Run it
// offscreen or under a display; the argument is the units each reader tests
// (default 5).
#include "stationapp/StationJobs.h"
#include "stationui/StationWindow.h"
#include "tests/stationui/EmulatedFixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using kavrel::sim::ModuleFaults;
using kavrel::stationapp::MakeTileSetup;
using kavrel::stationui::StationWindow;
using kavrel::stationui::TileActivity;
using kavrel::stationui::TileController;

namespace {

// The operator's hands: a unit is taken out this long after its verdict, and
// the next is in this long after the tile waits for it, whatever the window's
// thread is doing, so that no reader's units wait on another's.
constexpr int OperatorMs = 300;

struct Run {
    double unitsPerHour = 0;
    qint64 longestStallMs = 0;
    int units = 0;
};

// Each reader tests units + 1 units; its rate is over the units between its
// first verdict and its last, so that the start is not counted.
Run measure(int readers, int units)
{
    ModuleFaults module;
    module.cardTimeMs = 50;
    QList<EmulatedUnit> fixturesUnits;
    for (int n = 0; n < readers; ++n)
        fixturesUnits.append({QStringLiteral("M20000%1").arg(n + 1, 2, 10, QLatin1Char('0')).toLatin1(), module});
    EmulatedFixtures fixtures(fixturesUnits, 115200);
    if (!fixtures.started())
        return {};
    StationWindow window(fixtures.options(), MakeTileSetup);
    window.show();

    QElapsedTimer clock;
    QList<QList<qint64>> verdictsAt(readers);
    QList<bool> pluggedIn(readers, true);
    for (int n = 0; n < readers; ++n) {
        const TileController *tile = window.tiles()[n];
        QObject::connect(tile, &TileController::changed, &window, [&, tile, n] {
            const TileActivity activity = tile->state().activity;
            if (activity == TileActivity::TakeAway && pluggedIn[n]) {
                verdictsAt[n].append(clock.elapsed());
                pluggedIn[n] = false;
                QTimer::singleShot(OperatorMs, &window, [&fixtures, n] { fixtures.plugOut(n); });
            } else if (activity == TileActivity::Waiting && !pluggedIn[n]) {
                pluggedIn[n] = true;
                QTimer::singleShot(OperatorMs, &window, [&fixtures, n] { fixtures.plugIn(n); });
            }
        });
    }

    Run run;
    qint64 lastTick = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        run.longestStallMs = std::max(run.longestStallMs, now - lastTick);
        lastTick = now;
    });
    clock.start();
    ticks.start(1);
    window.startAll();
    // An event loop of its own: QTest::qWaitFor sleeps 10 ms between its looks.
    QEventLoop running;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const bool done = std::all_of(verdictsAt.cbegin(), verdictsAt.cend(),
                                      [units](const QList<qint64> &at) { return at.size() > units; });
        if (done || clock.elapsed() > 60000 + units * 10000)
            running.quit();
    });
    look.start(100);
    running.exec();
    ticks.stop();
    window.stopAll();
    for (const QList<qint64> &at : verdictsAt) {
        if (at.size() <= units)
            return {};
        run.unitsPerHour += units * 3600000.0 / double(at[units] - at[0]);
        run.units += int(at.size());
    }
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    const int units = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    std::printf("station window, emulated readers at 115200 baud with --card-time 50, %d units a reader after the "
                "first (goals: over 0.95 N times one reader; the window's thread under 20 ms):\n",
                units);
    double one = 0;
    for (const int readers : {1, 4, 8}) {
        const Run run = measure(readers, units);
        if (run.unitsPerHour <= 0) {
            std::fprintf(stderr, "bench_station: %d readers did not get their units done\n", readers);
            return 1;
        }
        if (readers == 1)
            one = run.unitsPerHour;
        std::printf("  %d %-7s %6.0f units an hour, %.3f of %d times one reader's; longest stall %lld ms\n", readers,
                    readers == 1 ? "reader:" : "readers:", run.unitsPerHour, run.unitsPerHour / (readers * one),
                    readers, static_cast<long long>(run.longestStallMs));
    }
    return 0;
}
