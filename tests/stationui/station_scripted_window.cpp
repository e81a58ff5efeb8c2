// The station window on four scripted readers, for what reads it from
// outside: three units pass and the third reader's fails its write step.
// With --screenshot FILE it saves the window once the verdicts are in and
// ends; else it runs until it is closed or sent SIGTERM.
#include "stationui/StationWindow.h"
#include "tests/stationui/ScriptedJob.h"
#include "ui/CloseOnSignals.h"

#include <QApplication>
#include <QTimer>

using kavrel::link::Cancellation;
using kavrel::selftest::StepName;
using kavrel::stationui::StationOptions;
using kavrel::stationui::StationReader;
using kavrel::stationui::StationWindow;
using kavrel::stationui::TileEvents;
using kavrel::ui::CloseOnSignals;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype shot = arguments.indexOf(QStringLiteral("--screenshot"));

    StationOptions options;
    for (int i = 0; i < 4; ++i) {
        const QString device = QStringLiteral("/dev/ttyUSB%1").arg(i);
        options.readers.append(StationReader{device, device});
    }
    options.station = QStringLiteral("bench-3");
    ScriptedTiles scripted{[](int n) {
                               return Script([n](const Cancellation &, TileEvents &events, JobWatch &) {
                                   TestUnit(events, QStringLiteral("M100000%1").arg(n + 1),
                                            n == 2 ? FailedAt(StepName::Write, "pattern read back 15/16 bytes", "16/16")
                                                   : Passed());
                               });
                           },
                           {},
                           {}};
    StationWindow window(options, scripted.factory());
    CloseOnSignals closeOnSignals(window);
    window.resize(1280, 640);
    window.show();
    window.startAll();
    if (shot > 0 && shot + 1 < arguments.size()) {
        QTimer::singleShot(1500, &window, [&window, file = arguments[shot + 1]] {
            window.grab().save(file);
            window.close();
        });
    }
    return QApplication::exec();
}
